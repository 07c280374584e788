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

TEST(PcmOutput, WritesTheAnnouncedFrameAndPadsWithSilence) {
    std::vector<int16_t> first(2048 + 2, 77);
    std::vector<int16_t> second(2048 + 2, 77);
    tAacDecoderExternal ext = {};
    ext.outputBuffer = first.data();
    ext.outputBufferPlus = second.data();
    std::vector<int16_t> left(1500), right(1500);
    for (int i = 0; i < 1500; ++i) {
        left[i] = static_cast<int16_t>(i);
        right[i] = static_cast<int16_t>(-i);
    }
    ext.upsamplingFactor = 2;
    aacEngineWritePairs(&ext, left.data(), right.data(), 1500);
    EXPECT_EQ(first[2 * 1023], 1023);
    EXPECT_EQ(first[2 * 1023 + 1], -1023);
    EXPECT_EQ(second[0], 1024);
    EXPECT_EQ(second[2 * (1499 - 1024) + 1], -1499);
    EXPECT_EQ(second[2 * (1500 - 1024)], 0);
    EXPECT_EQ(second[2047], 0);
    EXPECT_EQ(first[2048], 77);
    EXPECT_EQ(second[2048], 77);

    // Without SBR only the first 1024 pairs are written.
    std::fill(second.begin(), second.end(), 77);
    ext.upsamplingFactor = 1;
    aacEngineWritePairs(&ext, left.data(), right.data(), 1500);
    EXPECT_EQ(first[2047], -1023);
    EXPECT_EQ(second[0], 77);
}

}  // namespace
