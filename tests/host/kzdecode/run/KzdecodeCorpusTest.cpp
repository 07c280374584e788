// Real-world WAV files written by other tools: what decodes is bit-exact
// against an independent decoder; what the decoder refuses, or makes
// nothing of, fails with a line that says what the track is.

#include <gtest/gtest.h>

#include <fstream>

#include "EndToEnd.h"

namespace {

using kztest::TempDir;

enum class Expect {
    kBitExact,  // exit 0, every sample as ffmpeg decodes it
    kRefused,   // exit 1 with one kzdecode line on stderr, no output file
};

// For kRefused cases whose reason belongs to another part of the host.
const char* const kAnyReason = nullptr;

struct CorpusCase {
    const char* file;
    Expect expect;
    const char* message;  // for kRefused: the stderr line less "kzdecode: "
};

const char* const kNoSamplesFor24Bit =
    "the WAV decoder hands out no samples for 24-bit PCM; it decodes 8- and 16-bit PCM, IMA "
    "ADPCM and Microsoft ADPCM";
const char* const kAllDecoded =
    "; kzdecode decodes WAV PCM 8/16-bit, IMA and MS ADPCM; AAC; WMA 1 and 2; WMA Pro";

const CorpusCase kCases[] = {
    {"pcm-wav-odd/M1F1-uint8-AFsp.wav", Expect::kBitExact, ""},
    {"pcm-wav-odd/rf64.wav", Expect::kBitExact, ""},
    {"pcm-wav-odd/sixchan.wav", Expect::kBitExact, ""},
    // The decoder hands out empty buffers for widths it does not convert:
    // a track that holds audio and yields none is a failure.
    {"pcm-wav-odd/mono24.wav", Expect::kRefused, kNoSamplesFor24Bit},
    // Extensible files announce their subformat: PCM in 8- and 16-bit
    // containers decodes (12 valid bits in 16 included), 24-bit PCM gives
    // nothing, float is refused.
    {"pcm-wav-odd/M1F1-uint8WE-AFsp.wav", Expect::kBitExact, ""},
    {"pcm-wav-odd/M1F1-int12WE-AFsp.wav", Expect::kBitExact, ""},
    {"pcm-wav-odd/M1F1-int24WE-AFsp.wav", Expect::kRefused, kNoSamplesFor24Bit},
    // Float (3) and the codecs below are not among the decoder's formats.
    {"pcm-wav-odd/M1F1-float32WE-AFsp.wav", Expect::kRefused,
     "the WAV decoder does not decode IEEE float (format tag 0x0003), 32-bit, 2 channels, 8000 "
     "Hz"},
    {"pcm-wav-odd/clbonef.wav", Expect::kRefused,
     "the WAV decoder does not decode IEEE float (format tag 0x0003), 32-bit, 1 channel, 22050 "
     "Hz"},
    {"unsupported/mm_alaw.wav", Expect::kRefused,
     "the WAV decoder does not decode A-law (format tag 0x0006), 8-bit, 2 channels, 44100 Hz"},
    {"unsupported/gsm610.wav", Expect::kRefused,
     "the WAV decoder does not decode GSM 6.10 (format tag 0x0031), 1 channel, 8000 Hz, 65-byte "
     "blocks"},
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
            EXPECT_FALSE(std::ifstream(output).good()) << "a refused track writes no file";
            if (GetParam().message == kAnyReason) {
                EXPECT_EQ(run.err.rfind("kzdecode: ", 0), 0u) << run.err;
                EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
                continue;
            }
            std::string message = GetParam().message;
            if (message.rfind("the fmt", 0) == 0) message = input + ": " + message;
            if (message.rfind("the WAV decoder does not", 0) == 0) message += kAllDecoded;
            EXPECT_EQ(run.err, "kzdecode: " + message + "\n");
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        kztest::WavData decoded;
        std::string error;
        ASSERT_TRUE(kztest::readWav16(output, &decoded, &error)) << error;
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
