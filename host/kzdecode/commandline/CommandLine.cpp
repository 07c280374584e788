#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "InputStream.h"
#include "Interruption.h"
#include "OptionTable.h"

namespace kzdecode {

namespace {

using kzhost::HostOptions;

// About 31 years: far beyond any track, and exact in microseconds.
constexpr double kMaxSeconds = 1e9;
// Stream indexes are small; a bound keeps the conversion exact and far from
// overflow.
constexpr long kMaxTrackIndex = 99999;
// Each decode running holds a temporary file that a forced exit removes.
constexpr long kMaxJobs = kForcedExitFiles;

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

// Plain decimal notation only: digits with an optional fraction. strtod
// alone would also take hexadecimal, exponents, "inf" and "nan".
bool isDecimal(const char* text, bool fraction) {
    size_t digits = 0;
    const char* p = text;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p) ++digits;
    if (fraction && *p == '.') {
        for (++p; isdigit(static_cast<unsigned char>(*p)); ++p) ++digits;
    }
    return digits > 0 && *p == '\0';
}

// A time as [[hh:]mm:]ss[.frac]: plain decimal seconds, or minutes and
// seconds, or hours, minutes and seconds, as other audio tools take it. A
// part after the first counts below 60. strtod alone would also take
// hexadecimal, exponents, "inf" and "nan".
bool parseTime(const char* value, double* seconds) {
    const char* parts[3];
    size_t count = 0;
    parts[count++] = value;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p != ':') continue;
        if (count == 3) return false;
        parts[count++] = p + 1;
    }
    double total = 0;
    for (size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        const char* end = last ? parts[i] + strlen(parts[i]) : parts[i + 1] - 1;
        const std::string part(parts[i], end);
        if (!isDecimal(part.c_str(), last)) return false;
        const double number = strtod(part.c_str(), nullptr);
        if (i > 0 && number >= 60) return false;
        total = total * 60 + number;
    }
    *seconds = total;
    return true;
}

// A time up to kMaxSeconds; zero only when `zero` allows it. Sets *given
// once the value is taken.
bool takeSeconds(const char* option, const char* value, bool zero, double* seconds, bool* given,
                 std::string* error) {
    if (!parseTime(value, seconds)) *seconds = -1;
    if ((zero ? *seconds >= 0 : *seconds > 0) && *seconds <= kMaxSeconds) {
        *given = true;
        return true;
    }
    *error = std::string(option) + " wants a time as [[hh:]mm:]ss[.frac] " +
             (zero ? "from 0 to " : "above 0, up to ") + "1000000000 s, not '" + value + "'";
    return false;
}

// A whole decimal number from `least` to `most`.
bool takeCount(const char* value, long least, long most, int* count) {
    // More digits than the bound has would overflow before the check.
    if (!isDecimal(value, false) || strlen(value) > 6) return false;
    const long parsed = strtol(value, nullptr, 10);
    if (parsed < least || parsed > most) return false;
    *count = static_cast<int>(parsed);
    return true;
}

bool applyOutput(const char* value, CommandLine* line, std::string* error) {
    return takeName("-o", value, &line->output, error);
}

// A value that is one of a few words.
template <typename T>
struct Choice {
    const char* word;
    T value;
};

template <typename T, size_t N>
bool takeChoice(const char* option, const char* value, const Choice<T> (&choices)[N], T* field,
                std::string* error) {
    std::string words;
    for (const Choice<T>& choice : choices) {
        if (strcmp(value, choice.word) == 0) {
            *field = choice.value;
            return true;
        }
        words += std::string(words.empty() ? "" : " or ") + choice.word;
    }
    *error = std::string(option) + " wants " + words + ", not '" + value + "'";
    return false;
}

bool applyOutputKind(const char* value, CommandLine* line, std::string* error) {
    static const Choice<OutputKind> kKinds[] = {{"wav", OutputKind::kWav},
                                                {"raw", OutputKind::kRaw}};
    line->outputKindChosen = true;
    return takeChoice("-f", value, kKinds, &line->outputKind, error);
}

bool applyDecoder(const char* value, CommandLine* line, std::string* error) {
    return takeName("--decoder", value, &line->decoder, error);
}

bool applyTrack(const char* value, CommandLine* line, std::string* error) {
    if (!takeCount(value, 0, kMaxTrackIndex, &line->track)) {
        *error = std::string("--track wants a stream index (0, 1, ...), not '") + value + "'";
        return false;
    }
    return true;
}

bool applySeek(const char* value, CommandLine* line, std::string* error) {
    return takeSeconds("--seek", value, true, &line->seekSeconds, &line->seek, error);
}

bool applyLimit(const char* value, CommandLine* line, std::string* error) {
    return takeSeconds("-t", value, false, &line->limitSeconds, &line->limit, error);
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
    static const Choice<HostOptions::WavInfo> kWays[] = {{"meta", HostOptions::WavInfo::kMeta},
                                                         {"inband", HostOptions::WavInfo::kInband}};
    return takeChoice("--wavinfo", value, kWays, &line->host.wavInfo, error);
}

bool applyAacConfig(const char* value, CommandLine* line, std::string* error) {
    static const Choice<HostOptions::AacConfig> kWays[] = {{"esds", HostOptions::AacConfig::kEsds},
                                                           {"raw", HostOptions::AacConfig::kRaw}};
    return takeChoice("--aac-config", value, kWays, &line->host.aacConfig, error);
}

bool applyOutDir(const char* value, CommandLine* line, std::string* error) {
    return takeName("--out-dir", value, &line->outDir, error);
}

bool applyJobs(const char* value, CommandLine* line, std::string* error) {
    if (!takeCount(value, 1, kMaxJobs, &line->jobs)) {
        *error = "--jobs wants a number of files from 1 to " + std::to_string(kMaxJobs) +
                 ", not '" + value + "'";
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

// The options without a value each set one flag.
template <bool CommandLine::*flag>
bool applyFlag(const char*, CommandLine* line, std::string*) {
    line->*flag = true;
    return true;
}

// Each -v asks for more; no level is past the last.
bool applyVerbosity(const char*, CommandLine* line, std::string*) {
    if (line->verbosity < 2) ++line->verbosity;
    return true;
}

// Clears one flag that is set by default.
template <bool CommandLine::*flag>
bool clearFlag(const char*, CommandLine* line, std::string*) {
    line->*flag = false;
    return true;
}

}  // namespace

const Option kOptions[] = {
    {"-o", nullptr, "OUT",
     "write the decoded audio to OUT (\"-\": standard output); a file is "
     "replaced only once audio was decoded. Without -o (or --out-dir) the "
     "audio is decoded and discarded, a check of the file",
     applyOutput},
    {"-f", nullptr, "wav|raw",
     "the output's format: a 16-bit PCM WAV file, or raw interleaved signed "
     "16-bit little-endian samples (default: raw for an OUT ending in .raw "
     "or .pcm, WAV otherwise)",
     applyOutputKind},
    {"--decoder", nullptr, "NAME",
     "ask the plugin for NAME (WAV, AAC, WMA, WMAPRO) instead of the "
     "name the track's codec implies",
     applyDecoder},
    {"--track", nullptr, "N",
     "decode the stream of index N, counted from 0 over all the "
     "container's streams as ffprobe numbers them (default: the first "
     "audio track kzdecode decodes)",
     applyTrack},
    {"--seek", nullptr, "TIME",
     "start the output at TIME into the presentation, to the sample frame; "
     "TIME is [[hh:]mm:]ss[.frac], such as 90, 1:30 or 0:01:30.5",
     applySeek},
    {"-t", nullptr, "TIME",
     "decode at most TIME ([[hh:]mm:]ss[.frac]) of audio, counted after "
     "--seek; the output is that long to the sample frame",
     applyLimit},
    {"--no-trim", nullptr, nullptr,
     "write every sample the decoder hands out: the encoder's priming "
     "and padding too, and with --seek from where the track landed",
     applyFlag<&CommandLine::noTrim>},
    {"--prop", nullptr, "KEY=VALUE",
     "set a framework property, such as media.decoder.cfg=AAC,WAV (also seeded "
     "from KZ_PROPERTIES=\"key=value;key=value\")",
     applyProp},
    {"--wavinfo", nullptr, "meta|inband",
     "a WAV track's format record travels in the track "
     "format (default) or as its first buffer",
     applyWavInfo},
    {"--aac-config", nullptr, "esds|raw",
     "an AAC track is configured by an elementary stream "
     "descriptor (default) or a bare AudioSpecificConfig",
     applyAacConfig},
    {"--info", nullptr, nullptr,
     "decode nothing: describe each INPUT, its audio tracks, the one "
     "kzdecode takes and what decides its decoding",
     applyFlag<&CommandLine::info>},
    {"--json", nullptr, nullptr, "with --info: one JSON document instead of text",
     applyFlag<&CommandLine::json>},
    {"--out-dir", nullptr, "DIR",
     "decode every INPUT into a file of its own in DIR, a summary line "
     "for each and a table at the end",
     applyOutDir},
    {"--jobs", nullptr, "N",
     "with --out-dir: decode up to N files at once (default: the "
     "number of processors)",
     applyJobs},
    {"--trace", nullptr, nullptr,
     "print 'status time_us bytes' for every read on stdout (on stderr "
     "when stdout carries the audio)",
     applyFlag<&CommandLine::trace>},
    {"--plugin", nullptr, "PATH", "load the plugin from PATH instead of beside kzdecode",
     applyPlugin},
    {"--log", nullptr, "FILE",
     "write every framework log line to FILE, with its "
     "time, priority and tag, as a device log shows it",
     applyLog},
    {"--no-tags", nullptr, nullptr,
     "leave the input's tags (title, artist, album, date, genre, track, "
     "comment) out of the WAV file",
     clearFlag<&CommandLine::tags>},
    {"-q", nullptr, nullptr, "no progress bar, no summary, no warning",
     applyFlag<&CommandLine::quiet>},
    {"-v", nullptr, nullptr,
     "show the framework log's warnings, errors and other lines of "
     "priority info and above once each, and libavcodec's warnings; "
     "twice (-vv): every log line, the lines a decoder logs for every "
     "frame included, and the codec layers' own trace on stdout",
     applyVerbosity},
    {"--version", nullptr, nullptr,
     "print the version and the plugin kzdecode loads; 1 when it cannot be loaded",
     applyFlag<&CommandLine::version>},
    {"--help", "-h", nullptr, "this text", applyFlag<&CommandLine::help>},
};

const size_t kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);

namespace {

const Option* findOption(const std::string& name) {
    for (const Option& option : kOptions) {
        if (name == option.name || (option.alias && name == option.alias)) return &option;
    }
    return nullptr;
}

// The value of an option that takes one: the rest of the argument when
// it carries one, else the next argument.
bool takeValue(const std::string& name, const char* carried, int argc, char** argv, int* i,
               const char** value, std::string* error) {
    if (carried != nullptr) {
        *value = carried;
    } else if (*i + 1 < argc) {
        *value = argv[++*i];
    } else {
        *error = name + " needs a value";
        return false;
    }
    return true;
}

// Takes the long option at argv[*i] ("--name" or "--name=value"), and its
// value from the next argument when it has one and did not carry it.
bool takeLongOption(int argc, char** argv, int* i, CommandLine* line, std::string* error) {
    const char* arg = argv[*i];
    const char* equals = strchr(arg, '=');
    const std::string name = equals ? std::string(arg, equals) : std::string(arg);
    const Option* option = findOption(name);
    if (option == nullptr) {
        *error = "unknown option '" + name + "' (see --help)";
        return false;
    }
    const char* value = nullptr;
    if (option->value == nullptr) {
        if (equals) {
            *error = name + " takes no value";
            return false;
        }
    } else if (!takeValue(name, equals ? equals + 1 : nullptr, argc, argv, i, &value, error)) {
        return false;
    }
    return option->apply(value, line, error);
}

// Takes the short options at argv[*i] as getopt does: "-qv" is -q and -v,
// and an option with a value takes the rest of the argument ("-ofile"),
// or the next argument when nothing follows it.
bool takeShortOptions(int argc, char** argv, int* i, CommandLine* line, std::string* error) {
    const char* arg = argv[*i];
    for (const char* letter = arg + 1; *letter != '\0'; ++letter) {
        const std::string name = std::string("-") + *letter;
        const Option* option = findOption(name);
        if (option == nullptr) {
            *error = "unknown option '" + name + "'" +
                     (letter == arg + 1 ? "" : std::string(" in '") + arg + "'") + " (see --help)";
            return false;
        }
        if (option->value == nullptr) {
            if (!option->apply(nullptr, line, error)) return false;
            continue;
        }
        const char* value = nullptr;
        return takeValue(name, letter[1] != '\0' ? letter + 1 : nullptr, argc, argv, i, &value,
                         error) &&
               option->apply(value, line, error);
    }
    return true;
}

// Extensions of audio formats that kzdecode does not write: such a name
// would get WAV under a name that promises something else. Any other name
// (none, `.tmp`, `.fifo`) is written as WAV.
constexpr const char* kOtherAudioExtensions[] = {
    "mp3", "mp2",  "flac", "ogg", "oga", "opus", "spx", "m4a", "mp4", "aac", "wma",
    "aif", "aiff", "aifc", "au",  "snd", "caf",  "w64", "mka", "ac3", "amr", "ape",
    "wv",  "mpc",  "gsm",  "voc", "3gp", "dts",  "ra",  "asf", "wmv", "alac"};

// The format an output name implies: WAV unless its extension says raw;
// false for an extension of a format kzdecode does not write.
bool impliedKind(const std::string& output, OutputKind* kind) {
    *kind = OutputKind::kWav;
    const size_t slash = output.rfind('/');
    const size_t dot = output.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot + 1 == output.size() || dot == 0 || output[dot - 1] == '/') {
        return true;
    }
    std::string extension = output.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    static const Choice<OutputKind> kExtensions[] = {{"wav", OutputKind::kWav},
                                                     {"wave", OutputKind::kWav},
                                                     {"raw", OutputKind::kRaw},
                                                     {"pcm", OutputKind::kRaw}};
    for (const Choice<OutputKind>& choice : kExtensions) {
        if (extension == choice.word) {
            *kind = choice.value;
            return true;
        }
    }
    for (const char* other : kOtherAudioExtensions) {
        if (extension == other) return false;
    }
    return true;
}

// What the options say together, once all are read.
bool consistent(CommandLine& line, std::string* error) {
    if (line.help || line.version) return true;
    if (line.inputs.empty()) {
        *error = "no input file (see --help)";
    } else if (std::count(line.inputs.begin(), line.inputs.end(),
                          kzhost::InputStream::kStandardInput) > 1) {
        // The first reading consumes it.
        *error = "'-' is given more than once; standard input can be read only once";
    } else if (line.inputs.size() > 1 && !line.info && line.outDir.empty()) {
        *error = "more than one input: '" + line.inputs[0] + "' and '" + line.inputs[1] +
                 "'; several inputs need --out-dir DIR (or --info)";
    } else if (line.json && !line.info) {
        *error = "--json goes with --info";
    } else if (line.outDir.empty() && line.jobs > 0) {
        *error = "--jobs needs --out-dir DIR";
    } else if (!line.outDir.empty() && !line.output.empty()) {
        *error = "-o names one output; --out-dir names each file's output itself";
    } else if (!line.outDir.empty() && line.trace) {
        *error = "--trace follows one decode; it cannot be used with --out-dir";
    } else if (!line.outputKindChosen && !line.output.empty() && line.output != "-" &&
               !impliedKind(line.output, &line.outputKind)) {
        *error = "-o " + line.output +
                 ": kzdecode writes WAV or raw PCM only; name a .wav, .raw or .pcm file, or "
                 "choose the format with -f wav or -f raw";
    } else {
        return true;
    }
    return false;
}

}  // namespace

bool parseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            line->inputs.push_back(arg);
        } else if (strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (arg[1] == '-' ? !takeLongOption(argc, argv, &i, line, error)
                                 : !takeShortOptions(argc, argv, &i, line, error)) {
            return false;
        }
    }
    return consistent(*line, error);
}

}  // namespace kzdecode
