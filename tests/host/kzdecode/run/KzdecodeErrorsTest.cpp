// kzdecode's failures: one line on stderr, a non-zero exit, never a crash.

#include <gtest/gtest.h>

#include <map>

#include "EndToEnd.h"
#include "HostFixtures.h"

namespace {

using kztest::TempDir;

// One row of the table below: the arguments of a run and the exit code and stderr line it must
// give. The char pointers refer to string literals, so the copies GoogleTest keeps of a row stay
// valid.
struct ErrorCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // Arguments; "IN" stands for a 16-bit stereo WAV made for the test,
    // "VIDEO" for a file with a video track only, "FLOAT" and "ALAW" for
    // WAV files the decoder refuses.
    std::vector<std::string> args;
    // 2 where the command line itself is refused, 1 where it parses but the work then fails:
    // --seek 1e3 gives 2, while --seek 0.5 on a track of 0.068 s gives 1.
    int exitCode;
    const char* message;  // the whole stderr line; "{IN}" and the like stand for the paths
};

// Ends in "not " so that a row can append the refused value as an adjacent literal: SEEK_USAGE
// "'inf'" compiles to one string ending in "not 'inf'".
#define SEEK_USAGE \
    "kzdecode: --seek wants a time as [[hh:]mm:]ss[.frac] from 0 to 1000000000 s, not "
// Starts with "; " because it follows the description of the refused format in the same line of
// output.
#define ALL_DECODED \
    "; kzdecode decodes WAV PCM 8/16-bit, IMA and MS ADPCM; AAC; WMA 1 and 2; WMA Pro"

// The messages are compared to the letter, including the parts worded by the system: "No such file
// or directory" is the C library's text, and the end of MissingPlugin's message is the dynamic
// loader's.
const ErrorCase kCases[] = {
    {"MissingFile",
     {"/nonexistent/in.wav"},
     1,
     "kzdecode: cannot open /nonexistent/in.wav: No such file or directory"},
    {"NoAudioTrack", {"VIDEO"}, 1, "kzdecode: no audio track in {VIDEO}"},
    {"UnknownOption", {"IN", "--bogus"}, 2, "kzdecode: unknown option '--bogus' (see --help)"},
    {"MissingValue", {"IN", "--seek"}, 2, "kzdecode: --seek needs a value"},
    {"BadWavInfo",
     {"IN", "--wavinfo", "both"},
     2,
     "kzdecode: --wavinfo wants meta or inband, not 'both'"},
    {"NoInput", {"-q"}, 2, "kzdecode: no input file (see --help)"},
    // Seconds are plain decimals: strtod's other forms are refused.
    {"SeekHexadecimal", {"IN", "--seek", "0x10"}, 2, SEEK_USAGE "'0x10'"},
    {"SeekInfinite", {"IN", "--seek", "inf"}, 2, SEEK_USAGE "'inf'"},
    {"SeekNotANumber", {"IN", "--seek", "nan"}, 2, SEEK_USAGE "'nan'"},
    {"SeekBeyondDouble", {"IN", "--seek", "1e400"}, 2, SEEK_USAGE "'1e400'"},
    {"SeekExponent", {"IN", "--seek", "1e3"}, 2, SEEK_USAGE "'1e3'"},
    {"SeekNegative", {"IN", "--seek", "-1"}, 2, SEEK_USAGE "'-1'"},
    {"SeekEmpty", {"IN", "--seek", ""}, 2, SEEK_USAGE "''"},
    {"EmptyOutputName", {"IN", "-o", ""}, 2, "kzdecode: -o needs a name, not an empty one"},
    {"EmptyDecoderName",
     {"IN", "--decoder", ""},
     2,
     "kzdecode: --decoder needs a name, not an empty one"},
    {"SeekBeyondTheLimit", {"IN", "--seek", "1000000000.5"}, 2, SEEK_USAGE "'1000000000.5'"},
    {"SeekPastTheEnd",
     {"IN", "--seek", "0.5"},
     1,
     "kzdecode: the seek to 0.5 s is past the end of the track, which lasts 0.068 s"},
    {"OutputIsInput",
     {"IN", "-o", "IN"},
     1,
     "kzdecode: the output {IN} is the input file; name another output"},
    {"UnwritableLog",
     {"IN", "--log", "/nonexistent/kz.log"},
     1,
     "kzdecode: cannot create the log /nonexistent/kz.log: No such file or directory"},
    {"WavNotEnabled",
     {"IN", "--prop", "media.decoder.cfg=AAC"},
     1,
     "kzdecode: the plugin returned no decoder for \"WAV\": the name is not enabled by "
     "\"media.decoder.cfg\" (\"AAC\") or not in the decoder table"},
    {"NameNotInTable",
     {"IN", "--decoder", "wav"},
     1,
     "kzdecode: the plugin returned no decoder for \"wav\": the name is not in the decoder "
     "table, whose names are WAV, AAC, WMA, WMAPRO (\"media.decoder.cfg\" is unset)"},
    {"FloatRefused",
     {"FLOAT"},
     1,
     "kzdecode: the WAV decoder does not decode IEEE float (format tag 0x0003), 32-bit, 2 "
     "channels, 44100 Hz" ALL_DECODED},
    {"ALawRefused",
     {"ALAW", "--wavinfo", "inband"},
     1,
     "kzdecode: the WAV decoder does not decode A-law (format tag 0x0006), 8-bit, 2 channels, "
     "44100 Hz" ALL_DECODED},
    {"UnwritableOutput",
     {"IN", "-o", "/nonexistent/out.wav"},
     1,
     "kzdecode: cannot create /nonexistent/out.wav: No such file or directory"},
    {"MissingPlugin",
     {"IN", "--plugin", "/nonexistent/libkz_audio.so"},
     1,
     "kzdecode: cannot load the plugin: /nonexistent/libkz_audio.so: cannot open shared object "
     "file: No such file or directory"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in ErrorCase's namespace.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// The input files, made once for all cases.
class KzdecodeErrors : public testing::TestWithParam<ErrorCase> {
protected:
    // Runs before the first case. A missing ffmpeg just returns here, leaving sDir null and sNames
    // empty; the test body then skips each case itself.
    static void SetUpTestSuite() {
        if (!kztest::haveTool("ffmpeg")) return;
        sDir = new TempDir;
        std::string error;
        // The length matters to SeekPastTheEnd: 3000 frames / 44100 Hz = 0.068 s, the duration its
        // message quotes. Rate and channel count reappear in the messages of FloatRefused and
        // ALawRefused, whose files are converted from this one.
        const std::string in =
            kzhost_test::makeWav(*sDir, {"in", 44100, 2, 3000, "pcm_s16le"}, &error);
        const std::string video = sDir->file("video.mkv");
        const std::string floatWav = sDir->file("float.wav");
        const std::string alaw = sDir->file("alaw.wav");
        const std::vector<std::vector<std::string>> fixtures = {
            {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
             "testsrc=d=0.2:s=32x32", "-c:v", "mjpeg", video},
            {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", in, "-c:a", "pcm_f32le", floatWav},
            {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", in, "-c:a", "pcm_alaw", alaw},
        };
        // Failures are kept for the test body to report. An empty `in` means the WAV could not be
        // made; the loop then runs nothing, so the first error is not overwritten by those that
        // would follow from it.
        sError = error;
        for (const auto& fixture : fixtures) {
            if (!in.empty() && !kztest::makeFixture(fixture, &error)) sError = error;
        }
        // The keys are the bare words used in the rows' arguments; the messages use the same words
        // in braces.
        sNames = {{"IN", in}, {"VIDEO", video}, {"FLOAT", floatWav}, {"ALAW", alaw}};
    }

    static void TearDownTestSuite() {
        // Deleting a null pointer does nothing, so this also holds when the set-up returned early.
        delete sDir;
        sDir = nullptr;
    }

    static TempDir* sDir;
    static std::string sError;
    static std::map<std::string, std::string> sNames;
};

TempDir* KzdecodeErrors::sDir = nullptr;
std::string KzdecodeErrors::sError;
std::map<std::string, std::string> KzdecodeErrors::sNames;

TEST_P(KzdecodeErrors, OneLineAndNonZeroExit) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    // Stops a case whose inputs were not made, which would otherwise fail with a misleading
    // message from kzdecode.
    ASSERT_EQ(sError, "");
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        // An argument is replaced when the whole of it is a key: "IN" becomes a path,
        // "/nonexistent/in.wav" and "wav" pass through as they are.
        args.push_back(sNames.count(arg) ? sNames.at(arg) : arg);
    }
    std::string message = GetParam().message;
    // Replaces one occurrence of each placeholder, so a message that names the same file twice
    // would need a loop here. For OutputIsInput, "{IN}" becomes the path that both "IN" arguments
    // were given.
    for (const auto& name : sNames) {
        const std::string placeholder = "{" + name.first + "}";
        const size_t at = message.find(placeholder);
        if (at != std::string::npos) message.replace(at, placeholder.size(), name.second);
    }

    const kztest::CommandResult run = kztest::runKzdecode(args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    // Equality with the one newline added is what proves the single line: a second line, a warning
    // from a library or a missing line end all fail here.
    EXPECT_EQ(run.err, message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Kzdecode, KzdecodeErrors, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                             // Gives names such as
                             // Kzdecode/KzdecodeErrors.OneLineAndNonZeroExit/MissingFile, so one
                             // case can be picked with a filter.
                             return std::string(info.param.name);
                         });

TEST(KzdecodeHelp, PrintsTheCommandLine) {
    const kztest::CommandResult run = kztest::runKzdecode({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // rfind with position 0 can match at the very start and nowhere else, so this checks a prefix;
    // the rest of the help may change freely.
    EXPECT_EQ(run.out.rfind("usage: kzdecode INPUT... [-o OUT] [-f wav|raw] [--decoder NAME]", 0),
              0u)
        << run.out;
}

}  // namespace
