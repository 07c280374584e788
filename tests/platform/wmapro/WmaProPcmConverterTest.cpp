// Conversion of decoded frames to at most two 16-bit channels, on
// synthetic planar input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EndToEnd.h"
#include "WmaProPcmConverter.h"

namespace {

// Planar float frames, one plane per channel.
struct Planes {
    std::vector<std::vector<float>> samples;
    std::vector<const uint8_t*> pointers;

    // pointers holds the addresses of the planes' data in the form the converter takes. Samples
    // may be changed afterwards, but a plane must not be resized, since its data could move and
    // leave the pointer stale.
    Planes(int channels, int frames) : samples(channels, std::vector<float>(frames)) {
        for (auto& plane : samples)
            pointers.push_back(reinterpret_cast<const uint8_t*>(plane.data()));
    }
};

// A layout made from a mask owns no memory, so callers can copy it and drop it without releasing
// anything.
AVChannelLayout layoutOf(uint64_t mask) {
    AVChannelLayout layout = {};
    av_channel_layout_from_mask(&layout, mask);
    return layout;
}

// Rounds first and clips afterwards: 1.0 scales to 32768 and is cut to 32767, while -1.0 gives
// -32768 exactly. In the default rounding mode nearbyint takes ties to the even value.
int16_t expectedSample(double value) {
    const double scaled = std::nearbyint(value * 32768.0);
    return static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, scaled)));
}

// 5.1 in both of its channel orders: the two surround channels are side or
// back channels, mixed alike.
class DownmixTest : public ::testing::TestWithParam<uint64_t> {};

TEST_P(DownmixTest, SixChannelsMixToStereoWithTheStandardCoefficients) {
    const int frames = 480;
    Planes in(6, frames);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < 6; ++c) {
            // Every channel has a frequency and phase of its own, so a swapped, missing or wrongly
            // weighted channel changes the sum.
            in.samples[c][i] = static_cast<float>(0.4 * std::sin(0.01 * (i + 1) * (c + 1) + c));
        }
    }
    WmaProPcmConverter converter;
    ASSERT_TRUE(converter.configure(layoutOf(GetParam()), AV_SAMPLE_FMT_FLTP, 44100));
    EXPECT_EQ(2, converter.outputChannels());
    std::vector<int16_t> out(frames * 2);
    ASSERT_EQ(frames, converter.convert(in.pointers.data(), frames, out.data(), frames));

    // FL FR FC LFE SL SR (or BL BR): centre and surround at -3 dB, LFE
    // dropped, normalised so that a full-scale sum cannot clip.
    const double mix = std::sqrt(0.5);
    // 1 + 2 * 0.7071 is about 2.414, which makes the weights about 0.414 for the front channel and
    // 0.293 each for centre and surround. They add up to 1, so three inputs at full scale give
    // full scale and no more.
    const double norm = 1.0 + 2.0 * mix;
    int worst = 0;
    for (int i = 0; i < frames; ++i) {
        const auto& s = in.samples;
        // Channel 3, the LFE, appears in neither sum. The surrounds are channels 4 and 5 in both
        // layouts, so the same indices serve for each.
        const double left = (s[0][i] + mix * s[2][i] + mix * s[4][i]) / norm;
        const double right = (s[1][i] + mix * s[2][i] + mix * s[5][i]) / norm;
        worst = std::max(worst, std::abs(out[2 * i] - expectedSample(left)));
        worst = std::max(worst, std::abs(out[2 * i + 1] - expectedSample(right)));
    }
    // The expected values are worked out in double precision, so one step of difference is allowed
    // for rounding.
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DownmixTest,
                         ::testing::Values(uint64_t{AV_CH_LAYOUT_5POINT1},
                                           uint64_t{AV_CH_LAYOUT_5POINT1_BACK}));

// The downmix is the one ffmpeg applies when asked for two channels.
TEST(DownmixReferenceTest, SixChannelsMixAsFfmpegMixesThem) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    kztest::TempDir dir;
    const std::string six = dir.file("six.wav");
    std::string error;
    // Six different tones are stored as 32-bit float, so no 16-bit rounding happens before the
    // downmix. The side layout named here is the one the converter is configured with below.
    ASSERT_TRUE(kztest::makeFixture(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
         "aevalsrc=0.5*sin(100*t)|0.4*sin(230*t)|0.3*sin(70*t)|0.6*sin(10*t)|0.45*sin(500*t)|"
         "-0.35*sin(321*t):c=5.1(side):s=44100:d=0.1",
         "-c:a", "pcm_f32le", six},
        &error))
        << error;
    // Reads the same file back as raw interleaved floats with all six channels kept, to serve as
    // the converter's input.
    const kztest::CommandResult raw =
        kztest::runCommand({"ffmpeg", "-v", "error", "-i", six, "-f", "f32le", "-"});
    ASSERT_EQ(0, raw.exitCode) << raw.err;
    // A frame is six floats or 24 bytes. At 44100 Hz, 0.1 s comes to about 4410 frames.
    const int frames = static_cast<int>(raw.out.size() / (6 * sizeof(float)));
    ASSERT_GT(frames, 0);
    Planes in(6, frames);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < 6; ++c) {
            // Splits the interleaved samples into planes: frame 2 of channel 3 is float 2 * 6 + 3
            // = 15, at byte 60. memcpy is used because a byte buffer need not be aligned for
            // float.
            memcpy(&in.samples[c][i], raw.out.data() + (i * 6 + c) * sizeof(float), sizeof(float));
        }
    }
    std::vector<int16_t> reference;
    // Here ffmpeg does the downmix itself, through the extra option for two channels.
    ASSERT_TRUE(kztest::ffmpegDecode(six, {}, &reference, &error, {"-ac", "2"})) << error;

    WmaProPcmConverter converter;
    ASSERT_TRUE(converter.configure(layoutOf(AV_CH_LAYOUT_5POINT1), AV_SAMPLE_FMT_FLTP, 44100));
    std::vector<int16_t> out(frames * 2);
    ASSERT_EQ(frames, converter.convert(in.pointers.data(), frames, out.data(), frames));
    const kztest::SampleComparison c = kztest::compareSamples(reference, out);
    EXPECT_EQ(c.expectedCount, c.actualCount) << kztest::describe(c);
    EXPECT_LE(c.maxAbsDiff, 1) << kztest::describe(c);
}

TEST(PcmConverterTest, StereoKeepsItsChannelsRoundedAndClipped) {
    // The last left value is 3/65536, or 1.5 output steps, a tie that goes to the even 2. The
    // values of 1.5 and -1.5 lie outside the range and must clip to 32767 and -32768 instead of
    // wrapping round.
    const float left[] = {0.5f, -0.5f, 1.5f, -1.5f, 1.0f / 65536.0f * 3.0f};
    const float right[] = {0.0f, 0.25f, -1.0f, 0.999f, -1.0f / 32768.0f};
    const uint8_t* planes[] = {reinterpret_cast<const uint8_t*>(left),
                               reinterpret_cast<const uint8_t*>(right)};
    WmaProPcmConverter converter;
    const AVChannelLayout stereo = layoutOf(AV_CH_LAYOUT_STEREO);
    ASSERT_TRUE(converter.configure(stereo, AV_SAMPLE_FMT_FLTP, 48000));
    EXPECT_EQ(2, converter.outputChannels());
    int16_t out[10];
    ASSERT_EQ(5, converter.convert(planes, 5, out, 5));
    EXPECT_EQ((std::vector<int16_t>{16384, 0, -16384, 8192, 32767, -32768, -32768, 32735, 2, -1}),
              std::vector<int16_t>(out, out + 10));
}

TEST(PcmConverterTest, MonoStaysMono) {
    const float samples[] = {0.25f, -0.25f};
    const uint8_t* planes[] = {reinterpret_cast<const uint8_t*>(samples)};
    WmaProPcmConverter converter;
    const AVChannelLayout mono = layoutOf(AV_CH_LAYOUT_MONO);
    ASSERT_TRUE(converter.configure(mono, AV_SAMPLE_FMT_FLTP, 8000));
    EXPECT_EQ(1, converter.outputChannels());
    int16_t out[2];
    ASSERT_EQ(2, converter.convert(planes, 2, out, 2));
    EXPECT_EQ(8192, out[0]);
    EXPECT_EQ(-8192, out[1]);
}

TEST(PcmConverterTest, NoMoreFramesThanTheRoomAreWritten) {
    Planes in(6, 64);
    for (auto& plane : in.samples) std::fill(plane.begin(), plane.end(), 0.5f);
    WmaProPcmConverter converter;
    const AVChannelLayout layout = layoutOf(AV_CH_LAYOUT_5POINT1);
    ASSERT_TRUE(converter.configure(layout, AV_SAMPLE_FMT_FLTP, 44100));
    // The fill pattern marks samples not yet written. With all inputs at 0.5 the normalised mix
    // comes to about 16384, which cannot be mistaken for it.
    std::vector<int16_t> out(64 * 2, 0x5A5A);
    // Room is counted in frames: ten stereo frames take samples 0 to 19, so everything from 20 on
    // must keep the pattern. The return value is the number of frames written, not the 64 offered.
    EXPECT_EQ(10, converter.convert(in.pointers.data(), 64, out.data(), 10));
    EXPECT_NE(0x5A5A, out[19]);
    for (size_t i = 20; i < out.size(); ++i) ASSERT_EQ(0x5A5A, out[i]) << i;
    EXPECT_EQ(0, converter.convert(in.pointers.data(), 64, out.data(), 0));
}

// An unspecified order carries a channel count but no speaker positions. Six such channels must
// still be mixed down to two.
TEST(PcmConverterTest, AnUnnamedLayoutIsTakenAsTheUsualOneForItsCount) {
    AVChannelLayout unnamed = {};
    unnamed.order = AV_CHANNEL_ORDER_UNSPEC;
    unnamed.nb_channels = 6;
    WmaProPcmConverter converter;
    ASSERT_TRUE(converter.configure(unnamed, AV_SAMPLE_FMT_FLTP, 44100));
    EXPECT_EQ(2, converter.outputChannels());
    // matches() has to recognise the layout as it was given to configure(), not only the one that
    // took its place. Otherwise a caller comparing shapes would see a change where there is none.
    // A different sample rate does count as a new shape.
    EXPECT_TRUE(converter.matches(unnamed, AV_SAMPLE_FMT_FLTP, 44100));
    EXPECT_FALSE(converter.matches(unnamed, AV_SAMPLE_FMT_FLTP, 48000));
}

TEST(PcmConverterTest, ShapesWithoutChannelsOrRateAreRefused) {
    AVChannelLayout none = {};
    const AVChannelLayout stereo = layoutOf(AV_CH_LAYOUT_STEREO);
    WmaProPcmConverter converter;
    EXPECT_FALSE(converter.configure(none, AV_SAMPLE_FMT_FLTP, 44100));
    EXPECT_FALSE(converter.configure(stereo, AV_SAMPLE_FMT_FLTP, 0));
    // Refused shapes leave the converter without output channels. The planes below are null
    // pointers, so convert() has to return 0 before it reads from them.
    EXPECT_EQ(0, converter.outputChannels());
    int16_t out[4];
    const uint8_t* planes[2] = {};
    EXPECT_EQ(0, converter.convert(planes, 2, out, 2));
}

}  // namespace
