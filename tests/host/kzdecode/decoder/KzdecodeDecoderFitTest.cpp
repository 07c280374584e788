// Every decoder name against every kind of track, with and without a seek:
// a name whose contract the track cannot supply is refused in one line
// before the factory is called, so no decoder's CHECK can stop kzdecode.

#include <gtest/gtest.h>

#include "EndToEnd.h"
#include "KzdecodeFixtures.h"

namespace {

using kztest::TempDir;

// One row of the table the suite runs over. SetUp turns file into an input path; the test body
// adds options to each command line and compares each entry of kNames with decoder to tell whether
// a clean decode or a refusal is due.
struct TrackKind {
    const char* name;
    const char* decoder;  // the name the track implies
    const char* kind;     // as the refusal names it
    const char* file;     // made below, or a corpus path
    std::vector<std::string> options;
};

const TrackKind kKinds[] = {
    {"WavInMeta", "WAV", "WAV", "pcm.wav", {}},
    {"WavInBand", "WAV", "WAV", "pcm.wav", {"--wavinfo", "inband"}},
    {"AacEsds", "AAC", "AAC", "aac.m4a", {}},
    {"AacRaw", "AAC", "AAC", "aac.m4a", {"--aac-config", "raw"}},
    {"Adts", "AAC", "AAC", "adts.aac", {}},
    {"Wma", "WMA", "WMA", "wma.wma", {}},
    {"WmaPro", "WMAPRO", "WMA Pro", "corpus:wma-pro/silence-2.wma", {}},
};

const char* const kNames[] = {"WAV", "AAC", "WMA", "WMAPRO"};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const TrackKind& kind, std::ostream* os) { *os << kind.name; }

class KzdecodeDecoderFit : public testing::TestWithParam<TrackKind> {
protected:
    void SetUp() override {
        KZ_SKIP_WITHOUT_TOOL("ffmpeg");
        const std::string file = GetParam().file;
        // The prefix is 7 characters long, so "corpus:wma-pro/silence-2.wma" leaves
        // "wma-pro/silence-2.wma", and the part before its first slash, "wma-pro", is the corpus
        // whose absence skips the test.
        if (file.rfind("corpus:", 0) == 0) {
            const std::string relative = file.substr(7);
            KZ_SKIP_WITHOUT_CORPUS(relative.substr(0, relative.find('/')));
            mInput = kztest::corpusPath(relative);
            return;
        }
        // Any name not listed here is encoded as AAC, so a row whose made file holds another codec
        // needs a branch of its own.
        const std::string codec = file == "pcm.wav"   ? "pcm_s16le"
                                  : file == "wma.wma" ? "wmav2"
                                                      : "aac";
        std::string error;
        mInput = kzdecode_test::makeWithFfmpeg(
            mDir, file, {"-f", "lavfi", "-i", "sine=d=1", "-ac", "2", "-c:a", codec}, &error);
        ASSERT_FALSE(mInput.empty()) << error;
    }

    TempDir mDir;
    std::string mInput;
};

TEST_P(KzdecodeDecoderFit, EveryNameDecodesItsOwnTrackAndIsRefusedOnOthers) {
    const TrackKind& kind = GetParam();
    for (const char* name : kNames) {
        for (const bool seek : {false, true}) {
            SCOPED_TRACE(std::string(name) + (seek ? " with a seek" : ""));
            std::vector<std::string> args{mInput, "--decoder", name, "-q"};
            args.insert(args.end(), kind.options.begin(), kind.options.end());
            if (seek) args.insert(args.end(), {"--seek", "0.5"});
            const kztest::CommandResult run = kzdecode_test::runKzdecodeWithLibraries(args);
            // The std::string makes this a comparison of text; two const char pointers would
            // compare addresses.
            if (std::string(name) == kind.decoder) {
                EXPECT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(run.err, "");
                continue;
            }
            EXPECT_EQ(run.exitCode, 1) << run.err;
            const std::string refusal = "kzdecode: the " + std::string(name) +
                                        " decoder cannot take the " + kind.kind + " track of " +
                                        mInput + ": it decodes ";
            // rfind from position 0 can match only at the start, so nothing may come before the
            // refusal on stderr.
            EXPECT_EQ(run.err.rfind(refusal, 0), 0u) << run.err;
            const std::string suffix =
                "; the " + std::string(kind.decoder) + " decoder takes this track\n";
            // The size is tested first because a shorter stderr would make the subtraction wrap
            // round and compare() throw instead of failing the check.
            EXPECT_TRUE(run.err.size() > suffix.size() &&
                        run.err.compare(run.err.size() - suffix.size(), suffix.size(), suffix) == 0)
                << run.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kzdecode, KzdecodeDecoderFit, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<TrackKind>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // kKinds and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
