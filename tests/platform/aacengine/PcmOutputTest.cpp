#include <gtest/gtest.h>

#include <vector>

#include "aacengine/AacEngineUnits.h"

namespace {

struct ConversionCase {
    float lsb;  // input in units of 1/32768
    int16_t expected;
};

// Nearest integer with ties to even, then clipping: the rule of an ffmpeg
// decode to 16 bits.
const ConversionCase kConversions[] = {
    {0.0f, 0},           {0.49f, 0},        {0.5f, 0},         {1.5f, 2},
    {2.5f, 2},           {-0.5f, 0},        {-1.5f, -2},       {-2.5f, -2},
    {-2.51f, -3},        {1000.25f, 1000},  {32766.5f, 32766}, {32767.4f, 32767},
    {32767.5f, 32767},   {32768.0f, 32767}, {1e9f, 32767},     {-32768.0f, -32768},
    {-32768.5f, -32768}, {-1e9f, -32768},
};

TEST(PcmOutput, RoundsToNearestEvenAndClips) {
    for (const ConversionCase& c : kConversions) {
        const float in = c.lsb / 32768.0f;
        int16_t out = 0x1234;
        aacEngineToPcm16(&in, &out, 1);
        EXPECT_EQ(out, c.expected) << c.lsb;
    }
}

struct LayoutCase {
    int32_t upsamplingFactor;
    int32_t decodedPairs;
};

// Frames as announced, longer (the excess dropped) and shorter (silence
// after the decoded pairs), with and without SBR.
const LayoutCase kLayouts[] = {
    {1, 1024}, {1, 1500}, {1, 600}, {2, 2048}, {2, 1500}, {2, 900}, {2, 0},
};

// The frame as it must be: pair p of the announced 1024 x factor at
// outputBuffer below 1024 and at outputBufferPlus from there, pair p of the
// planes (p, -p) while p is below the decoded count, silence after; nothing
// written past either segment.
void expectLayout(const LayoutCase& c, const std::vector<int16_t>& first,
                  const std::vector<int16_t>& second) {
    const int32_t pairs = 1024 * c.upsamplingFactor;
    for (int32_t p = 0; p < 2048; ++p) {
        const std::vector<int16_t>& segment = p < 1024 ? first : second;
        const int32_t at = 2 * (p % 1024);
        const bool decoded = p < pairs && p < c.decodedPairs;
        const int16_t untouched = 77;
        const int16_t left = p >= pairs ? untouched : (decoded ? static_cast<int16_t>(p) : 0);
        const int16_t right = p >= pairs ? untouched : (decoded ? static_cast<int16_t>(-p) : 0);
        ASSERT_EQ(segment[at], left) << "pair " << p;
        ASSERT_EQ(segment[at + 1], right) << "pair " << p;
    }
    EXPECT_EQ(first[2048], 77);
    EXPECT_EQ(second[2048], 77);
}

// The 16-bit planes of the six-channel path and the float planes of the
// frame entry land in the same layout.
TEST(PcmOutput, WritesTheAnnouncedFrameAndPadsWithSilence) {
    std::vector<int16_t> left16(kAacMaxFramePairs), right16(kAacMaxFramePairs);
    std::vector<float> left(kAacMaxFramePairs), right(kAacMaxFramePairs);
    for (int32_t i = 0; i < kAacMaxFramePairs; ++i) {
        left16[i] = static_cast<int16_t>(i);
        right16[i] = static_cast<int16_t>(-i);
        left[i] = i / 32768.0f;
        right[i] = -i / 32768.0f;
    }
    for (const LayoutCase& c : kLayouts) {
        for (bool fromFloat : {false, true}) {
            SCOPED_TRACE(testing::Message() << "factor " << c.upsamplingFactor << ", "
                                            << c.decodedPairs << " pairs, float " << fromFloat);
            std::vector<int16_t> first(2048 + 2, 77);
            std::vector<int16_t> second(2048 + 2, 77);
            tAacDecoderExternal ext = {};
            ext.outputBuffer = first.data();
            ext.outputBufferPlus = second.data();
            ext.upsamplingFactor = c.upsamplingFactor;
            if (fromFloat) {
                aacEngineWriteFloatPairs(&ext, left.data(), right.data(), c.decodedPairs);
            } else {
                aacEngineWritePairs(&ext, left16.data(), right16.data(), c.decodedPairs);
            }
            expectLayout(c, first, second);
        }
    }
}

}  // namespace
