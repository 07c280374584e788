/*
 * Turns argv into a CommandLine, or into one sentence in *error saying why it cannot. The kOptions
 * table ties an option's spelling to a function that checks its value and stores it;
 * parseCommandLine walks the arguments, and takeOption looks an option up, finds its value and
 * calls that function. Rules that span several options wait for consistent, which runs after the
 * last argument, so the order of options does not matter to them. A false return stops the parse
 * at once and can leave the CommandLine partly filled. Repeating an option overwrites its earlier
 * value, except --prop, which adds another entry.
 */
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
    // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and
    // the empty string do not. A sign is no digit, which refuses "-1" as well as "+1".
    size_t digits = 0;
    const char* p = text;
    // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can be.
    for (; isdigit(static_cast<unsigned char>(*p)); ++p) ++digits;
    if (fraction && *p == '.') {
        for (++p; isdigit(static_cast<unsigned char>(*p)); ++p) ++digits;
    }
    // Anything left unread refuses the text: "1.5" without `fraction` stops at the point, "1e3" at
    // the 'e'.
    return digits > 0 && *p == '\0';
}

// Seconds in plain decimal up to kMaxSeconds; zero only when `zero` allows
// it. Sets *given once the value is taken.
bool takeSeconds(const char* option, const char* value, bool zero, double* seconds, bool* given,
                 std::string* error) {
    *seconds = isDecimal(value, true) ? strtod(value, nullptr) : -1;
    // The -1 that stands for malformed text fails both comparisons, so bad notation and a value
    // out of range share one message. *seconds is overwritten even then; only *given tells that a
    // value was accepted.
    if ((zero ? *seconds >= 0 : *seconds > 0) && *seconds <= kMaxSeconds) {
        *given = true;
        return true;
    }
    *error = std::string(option) + " wants a decimal number of seconds " +
             (zero ? "from 0 to " : "above 0, up to ") + "1000000000, not '" + value + "'";
    return false;
}

// A whole decimal number from `least` to `most`.
bool takeCount(const char* value, long least, long most, int* count) {
    // More digits than the bound has would overflow before the check.
    if (!isDecimal(value, false) || strlen(value) > 6) return false;
    // At most six digits get here, so the result is 999999 or less and fits both long and int. The
    // length test counts leading zeros too: "0000007" is refused although it means 7.
    const long parsed = strtol(value, nullptr, 10);
    // Still needed after the length test: "100000" has six digits but lies above kMaxTrackIndex.
    // *count keeps its old value on refusal.
    if (parsed < least || parsed > most) return false;
    *count = static_cast<int>(parsed);
    return true;
}

// Like the other functions here that read a value, relies on takeOption passing a non-null string,
// which it does for table entries that name a value.
bool applyOutput(const char* value, CommandLine* line, std::string* error) {
    return takeName("-o", value, &line->output, error);
}

// A value that is one of a few words.
template <typename T>
struct Choice {
    const char* word;
    T value;
};

// The word must match exactly, case included. T is deduced from both the table and the field, so a
// table of one enum cannot be paired with a field of another.
template <typename T, size_t N>
bool takeChoice(const char* option, const char* value, const Choice<T> (&choices)[N], T* field,
                std::string* error) {
    std::string words;
    for (const Choice<T>& choice : choices) {
        if (strcmp(value, choice.word) == 0) {
            *field = choice.value;
            return true;
        }
        // Collects the words already compared, so that when the loop ends without a match the
        // message lists them all: "-f mp3" gives "-f wants wav or raw, not 'mp3'".
        words += std::string(words.empty() ? "" : " or ") + choice.word;
    }
    *error = std::string(option) + " wants " + words + ", not '" + value + "'";
    return false;
}

bool applyOutputKind(const char* value, CommandLine* line, std::string* error) {
    static const Choice<OutputKind> kKinds[] = {{"wav", OutputKind::kWav},
                                                {"raw", OutputKind::kRaw}};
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

// Zero is allowed, and line->seek records that the option was given, so "--seek 0" stays distinct
// from no --seek.
bool applySeek(const char* value, CommandLine* line, std::string* error) {
    return takeSeconds("--seek", value, true, &line->seekSeconds, &line->seek, error);
}

// Zero is refused here, unlike for --seek: a limit has to leave some audio to decode.
bool applyLimit(const char* value, CommandLine* line, std::string* error) {
    return takeSeconds("-t", value, false, &line->limitSeconds, &line->limit, error);
}

// Splits at the first '=', so the value may hold more of them: "a=b=c" sets a to "b=c". An empty
// value ("a=") is accepted, an empty key ("=b") is not. Entries are kept in the order given,
// repeated keys included.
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

// The least count is 1, which lets consistent read any number above 0 as --jobs having been given.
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

// Sets the level rather than raising it, so the last one given counts: "-vv -v" ends at 1.
template <int level>
bool applyVerbosity(const char*, CommandLine* line, std::string*) {
    line->verbosity = level;
    return true;
}

}  // namespace

// The third member decides how takeOption treats an entry: null means no value is taken and the
// function receives a null pointer, so such an entry needs a function that ignores its value, as
// applyFlag and applyVerbosity do. The functions that parse a value would dereference that null.
const Option kOptions[] = {
    {"-o", nullptr, "OUT",
     "write the decoded audio to OUT (\"-\": standard output); a file is "
     "replaced only once audio was decoded",
     applyOutput},
    {"-f", nullptr, "wav|raw",
     "the output's format: a 16-bit PCM WAV file (default), or raw "
     "interleaved signed 16-bit little-endian samples",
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
    {"--seek", nullptr, "SECONDS",
     "start the output at SECONDS (decimal) into the presentation, to the "
     "sample frame",
     applySeek},
    {"-t", nullptr, "SECONDS",
     "decode at most SECONDS (decimal) of audio, counted after --seek; "
     "the output is that long to the sample frame",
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
    {"-q", nullptr, nullptr, "no progress bar, no summary", applyFlag<&CommandLine::quiet>},
    {"-v", nullptr, nullptr,
     "show the framework log's lines of priority info and "
     "above, and libavcodec's warnings",
     applyVerbosity<1>},
    {"-vv", nullptr, nullptr,
     "show every log line, and let the codec layers' own "
     "trace through to stdout",
     applyVerbosity<2>},
    {"--version", nullptr, nullptr, "print the version and the plugin kzdecode would load",
     applyFlag<&CommandLine::version>},
    {"--help", "-h", nullptr, "this text", applyFlag<&CommandLine::help>},
};

// Taken from the array itself, so a new entry is counted without a change here.
const size_t kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);

namespace {

// Names match whole, dashes included: "--out" does not find --out-dir, and "-qv" is not read as -q
// and -v. The alias is tested for null first because a std::string cannot be compared with a null
// pointer.
const Option* findOption(const std::string& name) {
    for (const Option& option : kOptions) {
        if (name == option.name || (option.alias && name == option.alias)) return &option;
    }
    return nullptr;
}

// Takes the option at argv[*i] ("--name", "--name=value" or "-x"), and its
// value from the next argument when it has one and did not carry it.
bool takeOption(int argc, char** argv, int* i, CommandLine* line, std::string* error) {
    const char* arg = argv[*i];
    // Only names with two dashes can carry their value after '='. "-o=x" is looked up as it stands
    // and reported as unknown.
    const char* equals = strncmp(arg, "--", 2) == 0 ? strchr(arg, '=') : nullptr;
    const std::string name = equals ? std::string(arg, equals) : std::string(arg);
    const Option* option = findOption(name);
    if (option == nullptr) {
        *error = "unknown option '" + name + "' (see --help)";
        return false;
    }
    const char* value = nullptr;
    if (option->value == nullptr) {
        // Even a bare "--info=" is refused, since the '=' alone says a value was meant.
        if (equals) {
            *error = name + " takes no value";
            return false;
        }
    } else if (equals) {
        // Cut at the first '=' only, so "--prop=a=b" hands "a=b" on to applyProp. "--log=" hands
        // on an empty string, which takeName refuses.
        value = equals + 1;
    } else if (*i + 1 < argc) {
        // Moves the caller's index too, or parseCommandLine would read the value again as an input
        // or option. The next argument is taken whatever it looks like: "--log -q" names a file
        // "-q" and does not make the run quiet.
        value = argv[++*i];
    } else {
        *error = name + " needs a value";
        return false;
    }
    return option->apply(value, line, error);
}

// What the options say together, once all are read.
bool consistent(const CommandLine& line, std::string* error) {
    // These two need no input, so the rules below do not apply. A malformed option on the same
    // line has already failed the parse by now.
    if (line.help || line.version) return true;
    // The first rule broken is the one reported. Each branch sets its message and falls through to
    // the false return; only the last else accepts.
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
        // A lone "-" is an input, as is an empty argument. Once "--" has been seen everything is,
        // so "-- -x.wma" names a file beginning with a dash, and a second "--" is itself an input.
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            line->inputs.push_back(arg);
        } else if (strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (!takeOption(argc, argv, &i, line, error)) {
            return false;
        }
    }
    // Has to wait for the loop's end: "--json --info" would fail if --json were checked when it is
    // read.
    return consistent(*line, error);
}

}  // namespace kzdecode
