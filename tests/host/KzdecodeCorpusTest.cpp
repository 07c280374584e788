// Real-world WAV files written by other tools: what decodes is bit-exact
// against an independent decoder, what the decoder refuses fails cleanly.

#include <gtest/gtest.h>

#include "EndToEnd.h"

namespace {

using kztest::TempDir;

enum class Expect {
    kBitExact,  // exit 0, every sample as ffmpeg decodes it
    kEmpty,     // exit 0, no samples: widths the decoder does not convert
    kRefused,   // exit 1 with one kzdecode line on stderr
};

// For kRefused cases whose reason belongs to another part of the host.
const char* const kAnyReason = nullptr;

struct CorpusCase {
    const char* file;
    Expect expect;
    const char* message;  // for kRefused: the stderr line less "kzdecode: "
};

const char* const kRefusedFormat =
    "the WAV decoder failed to read: status -2147483648 (0x80000000 UNKNOWN_ERROR)";

const CorpusCase kCases[] = {
    {"pcm-wav-odd/M1F1-uint8-AFsp.wav", Expect::kBitExact, ""},
    {"pcm-wav-odd/rf64.wav", Expect::kBitExact, ""},
    {"pcm-wav-odd/sixchan.wav", Expect::kBitExact, ""},
    {"pcm-wav-odd/mono24.wav", Expect::kEmpty, ""},
    // Extensible files announce their subformat: PCM in 8- and 16-bit
    // containers decodes (12 valid bits in 16 included), 24-bit PCM gives
    // nothing, float is refused.
    {"pcm-wav-odd/M1F1-uint8WE-AFsp.wav", Expect::kBitExact, ""},
    {"pcm-wav-odd/M1F1-int12WE-AFsp.wav", Expect::kBitExact, ""},
    {"pcm-wav-odd/M1F1-int24WE-AFsp.wav", Expect::kEmpty, ""},
    // Float (3) and the codecs below are not among the decoder's formats.
    {"pcm-wav-odd/M1F1-float32WE-AFsp.wav", Expect::kRefused, kRefusedFormat},
    {"pcm-wav-odd/clbonef.wav", Expect::kRefused, kRefusedFormat},
    {"unsupported/mm_alaw.wav", Expect::kRefused, kRefusedFormat},
    {"unsupported/gsm610.wav", Expect::kRefused, kRefusedFormat},
    {"unsupported/silence-3.wma", Expect::kRefused, kAnyReason},
    {"broken/zero-channels.wav", Expect::kRefused,
     "the fmt chunk announces 0 channels at 44100 Hz"},
};

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file; }

class KzdecodeCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(KzdecodeCorpus, DecodesOrRefusesCleanly) {
    const std::string relative = GetParam().file;
    KZ_SKIP_WITHOUT_CORPUS(relative.substr(0, relative.find('/')));
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    const std::string input = kztest::corpusPath(relative);
    TempDir dir;
    const std::string output = dir.file("out.wav");

    for (const char* path : {"meta", "inband"}) {
        SCOPED_TRACE(path);
        const kztest::CommandResult run =
            kztest::runKzdecode({input, "-o", output, "-q", "--wavinfo", path});
        if (GetParam().expect == Expect::kRefused) {
            EXPECT_EQ(run.exitCode, 1);
            if (GetParam().message == kAnyReason) {
                EXPECT_EQ(run.err.rfind("kzdecode: ", 0), 0u) << run.err;
                EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
                continue;
            }
            std::string message = GetParam().message;
            if (message.rfind("the fmt", 0) == 0) message = input + ": " + message;
            EXPECT_EQ(run.err, "kzdecode: " + message + "\n");
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        kztest::WavData decoded;
        std::string error;
        ASSERT_TRUE(kztest::readWav16(output, &decoded, &error)) << error;
        if (GetParam().expect == Expect::kEmpty) {
            EXPECT_TRUE(decoded.samples.empty());
            continue;
        }
        std::vector<int16_t> reference;
        ASSERT_TRUE(kztest::ffmpegDecode(input, {}, &reference, &error)) << error;
        const kztest::SampleComparison c = kztest::compareSamples(reference, decoded.samples);
        EXPECT_EQ(c.actualCount, c.expectedCount) << kztest::describe(c);
        EXPECT_EQ(c.differing, 0u) << kztest::describe(c);
    }
}

INSTANTIATE_TEST_SUITE_P(Wav, KzdecodeCorpus, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CorpusCase>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
