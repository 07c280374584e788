#include "CommandLine.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace kzdecode {

namespace {

using kzhost::HostOptions;

// About 31 years: far beyond any track, and exact in microseconds.
constexpr double kMaxSeekSeconds = 1e9;

// Applies the option's value to the command line; false with a reason when
// the value is not acceptable.
typedef bool (*Apply)(const char* value, CommandLine* line, std::string* error);

struct Option {
    const char* name;
    bool takesValue;
    Apply apply;
};

// A name (of a file, a decoder) cannot be empty: an empty one would be
// taken for no option at all.
bool takeName(const char* option, const char* value, std::string* field, std::string* error) {
    if (*value == '\0') {
        *error = std::string(option) + " needs a name, not an empty one";
        return false;
    }
    *field = value;
    return true;
}

bool applyOutput(const char* value, CommandLine* line, std::string* error) {
    return takeName("-o", value, &line->output, error);
}

bool applyDecoder(const char* value, CommandLine* line, std::string* error) {
    return takeName("--decoder", value, &line->decoder, error);
}

// Plain decimal notation only: digits with an optional fraction. strtod
// alone would also take hexadecimal, exponents, "inf" and "nan".
bool isDecimal(const char* text) {
    size_t digits = 0;
    const char* p = text;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p) ++digits;
    if (*p == '.') {
        for (++p; isdigit(static_cast<unsigned char>(*p)); ++p) ++digits;
    }
    return digits > 0 && *p == '\0';
}

bool applySeek(const char* value, CommandLine* line, std::string* error) {
    const double seconds = isDecimal(value) ? strtod(value, nullptr) : -1;
    if (seconds < 0 || seconds > kMaxSeekSeconds) {
        *error = std::string(
                     "--seek wants a decimal number of seconds from 0 to 1000000000, "
                     "not '") +
                 value + "'";
        return false;
    }
    line->seek = true;
    line->seekSeconds = seconds;
    return true;
}

bool applyProp(const char* value, CommandLine* line, std::string* error) {
    const char* equals = strchr(value, '=');
    if (equals == nullptr || equals == value) {
        *error = std::string("--prop wants KEY=VALUE, not '") + value + "'";
        return false;
    }
    line->properties.emplace_back(std::string(value, equals), std::string(equals + 1));
    return true;
}

bool applyWavInfo(const char* value, CommandLine* line, std::string* error) {
    if (strcmp(value, "meta") == 0) {
        line->host.wavInfo = HostOptions::WavInfo::kMeta;
    } else if (strcmp(value, "inband") == 0) {
        line->host.wavInfo = HostOptions::WavInfo::kInband;
    } else {
        *error = std::string("--wavinfo wants meta or inband, not '") + value + "'";
        return false;
    }
    return true;
}

bool applyAacConfig(const char* value, CommandLine* line, std::string* error) {
    if (strcmp(value, "esds") == 0) {
        line->host.aacConfig = HostOptions::AacConfig::kEsds;
    } else if (strcmp(value, "raw") == 0) {
        line->host.aacConfig = HostOptions::AacConfig::kRaw;
    } else {
        *error = std::string("--aac-config wants esds or raw, not '") + value + "'";
        return false;
    }
    return true;
}

bool applyLog(const char* value, CommandLine* line, std::string* error) {
    return takeName("--log", value, &line->logFile, error);
}

bool applyPlugin(const char* value, CommandLine* line, std::string* error) {
    return takeName("--plugin", value, &line->plugin, error);
}

bool applyOutputKind(const char* value, CommandLine* line, std::string* error) {
    if (strcmp(value, "wav") == 0) {
        line->outputKind = OutputKind::kWav;
    } else if (strcmp(value, "raw") == 0) {
        line->outputKind = OutputKind::kRaw;
    } else {
        *error = std::string("-f wants wav or raw, not '") + value + "'";
        return false;
    }
    return true;
}

bool applyTrace(const char*, CommandLine* line, std::string*) {
    line->trace = true;
    return true;
}

bool applyQuiet(const char*, CommandLine* line, std::string*) {
    line->quiet = true;
    return true;
}

bool applyVerbose(const char*, CommandLine* line, std::string*) {
    line->verbosity = 1;
    return true;
}

bool applyVeryVerbose(const char*, CommandLine* line, std::string*) {
    line->verbosity = 2;
    return true;
}

bool applyHelp(const char*, CommandLine* line, std::string*) {
    line->help = true;
    return true;
}

const Option kOptions[] = {
    {"-o", true, applyOutput},         {"--decoder", true, applyDecoder},
    {"--seek", true, applySeek},       {"--prop", true, applyProp},
    {"--wavinfo", true, applyWavInfo}, {"--aac-config", true, applyAacConfig},
    {"--plugin", true, applyPlugin},   {"--trace", false, applyTrace},
    {"--log", true, applyLog},         {"-q", false, applyQuiet},
    {"-v", false, applyVerbose},       {"-vv", false, applyVeryVerbose},
    {"--help", false, applyHelp},      {"-h", false, applyHelp},
    {"-f", true, applyOutputKind},
};

const Option* findOption(const char* name) {
    for (const Option& option : kOptions) {
        if (strcmp(option.name, name) == 0) return &option;
    }
    return nullptr;
}

}  // namespace

bool parseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // "-" alone is an input: standard input.
        if (arg[0] != '-' || arg[1] == '\0') {
            if (!line->input.empty()) {
                *error =
                    std::string("more than one input: '") + line->input + "' and '" + arg + "'";
                return false;
            }
            line->input = arg;
            continue;
        }
        const Option* option = findOption(arg);
        if (option == nullptr) {
            *error = std::string("unknown option '") + arg + "' (see --help)";
            return false;
        }
        const char* value = nullptr;
        if (option->takesValue) {
            if (i + 1 >= argc) {
                *error = std::string(arg) + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!option->apply(value, line, error)) return false;
    }
    if (line->input.empty() && !line->help) {
        *error = "no input file (see --help)";
        return false;
    }
    return true;
}

const char* usageText() {
    return "usage: kzdecode INPUT [-o OUT.wav] [--decoder NAME] [--seek SECONDS]\n"
           "                [-f wav|raw] [--prop KEY=VALUE]... [--wavinfo meta|inband]\n"
           "                [--aac-config esds|raw] [--trace] [--plugin PATH]\n"
           "                [--log FILE] [-q] [-v] [-vv]\n"
           "\n"
           "Decodes the first audio track of INPUT through the libkz_audio plugin.\n"
           "\n"
           "  INPUT                 a file, or - for standard input (WAV, ADTS, ASF)\n"
           "  -o OUT.wav            write the decoded audio as a 16-bit PCM WAV file; it\n"
           "                        replaces OUT.wav only once audio was decoded; - is\n"
           "                        standard output\n"
           "  -f wav|raw            the output's form: WAV (default; RF64 past 4 GiB) or\n"
           "                        raw interleaved 16-bit little-endian samples\n"
           "  --decoder NAME        ask the plugin for NAME (WAV, AAC, WMA, WMAPRO)\n"
           "                        instead of the name the track's codec implies\n"
           "  --seek SECONDS        seek there (decimal seconds) with the first read\n"
           "  --prop KEY=VALUE      set a framework property, e.g.\n"
           "                        --prop media.decoder.cfg=AAC,WAV (also seeded from\n"
           "                        KZ_PROPERTIES=\"key=value;key=value\")\n"
           "  --wavinfo meta|inband a WAV track's format record travels in the track\n"
           "                        format (default) or as its first buffer\n"
           "  --aac-config esds|raw an AAC track is configured by an elementary stream\n"
           "                        descriptor (default) or a bare AudioSpecificConfig\n"
           "  --trace               print 'status time_us bytes' for every read on stdout\n"
           "                        (on stderr when stdout carries the audio)\n"
           "  --plugin PATH         load the plugin from PATH instead of beside kzdecode\n"
           "  --log FILE            write every framework log line to FILE, with its\n"
           "                        time, priority and tag, as a device log shows it\n"
           "  -q                    no progress bar, no summary\n"
           "  -v                    show the framework log's lines of priority info and\n"
           "                        above, and libavcodec's warnings\n"
           "  -vv                   show every log line, and let the codec layers' own\n"
           "                        trace through to stdout\n"
           "  --help                this text\n"
           "\n"
           "By default stderr shows kzdecode's own messages, the framework's fatal lines\n"
           "and, in the summary, how many lines the decoders logged.\n"
           "\n"
           "Exit status: 0 when the track decoded to its end, 1 when decoding failed or\n"
           "produced no audio, 2 for a bad command line, 130, 143 or 141 after SIGINT,\n"
           "SIGTERM or SIGPIPE (OUT.wav then holds what was decoded).\n";
}

}  // namespace kzdecode
