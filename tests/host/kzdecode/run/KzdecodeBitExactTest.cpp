// kzdecode against an independent decode of the same file: every sample,
// the tail included, through both ways the format record reaches the decoder.

#include <gtest/gtest.h>

#include "EndToEnd.h"
#include "HostFixtures.h"

namespace {

using kzhost_test::WavRecipe;
using kztest::TempDir;

// Generates small WAV files, decodes each with kzdecode and with ffmpeg, and demands identical
// 16-bit samples. Every recipe is crossed with both --wavinfo values, so each input is decoded
// once per route. A case checks the exit code and silence on stderr first, then the output header,
// then the samples, since later checks mean nothing if earlier ones fail. Without ffmpeg or sox
// the cases skip.
const WavRecipe kRecipes[] = {
    {"u8-mono-8k", 8000, 1, 9001, "pcm_u8"},       {"u8-stereo-22k", 22050, 2, 6000, "pcm_u8"},
    {"s16-mono-44k", 44100, 1, 4097, "pcm_s16le"}, {"s16-stereo-44k", 44100, 2, 10000, "pcm_s16le"},
    {"s16-6ch-48k", 48000, 6, 5000, "pcm_s16le"},  {"u8-6ch-16k", 16000, 6, 3000, "pcm_u8"},
};

const char* const kWavInfoPaths[] = {"meta", "inband"};

class KzdecodeBitExact : public testing::TestWithParam<std::tuple<WavRecipe, const char*>> {};

TEST_P(KzdecodeBitExact, MatchesFfmpegSampleForSample) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    KZ_SKIP_WITHOUT_TOOL("sox");
    const WavRecipe& recipe = std::get<0>(GetParam());
    const char* path = std::get<1>(GetParam());
    TempDir dir;
    std::string error;
    const std::string input = kzhost_test::makeWav(dir, recipe, &error);
    ASSERT_FALSE(input.empty()) << error;

    const std::string output = dir.file("out.wav");
    const kztest::CommandResult run =
        kztest::runKzdecode({input, "-o", output, "--wavinfo", path, "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    kztest::WavData decoded;
    ASSERT_TRUE(kztest::readWav16(output, &decoded, &error)) << error;
    EXPECT_EQ(decoded.channels, recipe.channels);
    EXPECT_EQ(decoded.sampleRate, recipe.sampleRate);
    // More than two channels name their speakers: the first ones, in order.
    const bool extensible = recipe.channels > 2;
    EXPECT_EQ(decoded.formatTag, extensible ? 0xFFFE : 1);
    // One low bit per channel: for 6 channels (1 << 6) - 1 = 0x3F. Mono and stereo use the plain
    // PCM tag 1 and must report a mask of 0.
    EXPECT_EQ(decoded.channelMask, extensible ? (1u << recipe.channels) - 1 : 0u);

    std::vector<int16_t> reference;
    ASSERT_TRUE(kztest::ffmpegDecode(input, {}, &reference, &error)) << error;
    // Guards the reference itself, so a short ffmpeg decode cannot agree with an equally short
    // output. Samples are counted per channel: 5000 frames of 6 channels make 30000.
    ASSERT_EQ(reference.size(), static_cast<size_t>(recipe.frames) * recipe.channels);
    const kztest::SampleComparison c = kztest::compareSamples(reference, decoded.samples);
    EXPECT_EQ(c.actualCount, c.expectedCount) << kztest::describe(c);
    EXPECT_EQ(c.differing, 0u) << kztest::describe(c);
}

std::string paramName(const testing::TestParamInfo<KzdecodeBitExact::ParamType>& info) {
    std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    // GoogleTest accepts only letters, digits and underscores in these names, so "u8-mono-8k" with
    // "meta" becomes "u8_mono_8k_meta".
    for (char& ch : name) {
        if (ch == '-') ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Wav, KzdecodeBitExact,
                         testing::Combine(testing::ValuesIn(kRecipes),
                                          testing::ValuesIn(kWavInfoPaths)),
                         paramName);

}  // namespace
