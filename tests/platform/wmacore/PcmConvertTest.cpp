/*
 * Checks the conversion of planar float samples to interleaved 16-bit PCM: rounding, clipping, the
 * starting sample and the extent of the output. One table of inputs and expected values serves
 * both the mono and the stereo test, and guard values behind the stereo output reveal writes past
 * its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PcmConvert.h"

namespace {

struct Conversion {
    float input;
    int16_t expected;
};

// One step of the 16-bit output. It is a power of two, so products such as 1.5f * kLsb are exact
// and the table's ties really are ties.
const float kLsb = 1.0f / 32768.0f;

// Scaled by 32768, rounded to nearest with ties to even, clipped.
const Conversion kConversions[] = {
    {0.0f, 0},
    {0.5f * kLsb, 0},
    {1.5f * kLsb, 2},
    {2.5f * kLsb, 2},
    {-0.5f * kLsb, 0},
    {-1.5f * kLsb, -2},
    {0.49f * kLsb, 0},
    {0.51f * kLsb, 1},
    {0.5f, 16384},
    {32766.5f * kLsb, 32766},
    {32767.4f * kLsb, 32767},
    {1.0f, 32767},
    {-1.0f, -32768},
    {-32768.6f * kLsb, -32768},
    {3.0f, 32767},
    {-3.0f, -32768},
    {1e12f, 32767},
    {std::numeric_limits<float>::infinity(), 32767},
    {-std::numeric_limits<float>::infinity(), -32768},
    {std::nanf(""), 0},
};
constexpr size_t kCount = sizeof kConversions / sizeof kConversions[0];

TEST(PcmConvert, RoundsTiesToEvenAndClipsInMono) {
    for (const Conversion& c : kConversions) {
        const float* planes[] = {&c.input};
        // The start value matches no entry of the table, so a conversion that writes nothing
        // fails.
        int16_t out = 12345;
        convertPlanarFloatToS16(planes, 1, 0, 1, &out);
        EXPECT_EQ(out, c.expected) << "input " << c.input * 32768.0f << " LSB";
    }
}

// Stereo takes a path of its own for runs of four frames; the table as the
// left channel and reversed as the right covers it and the frames after it.
TEST(PcmConvert, RoundsTiesToEvenAndClipsInStereo) {
    float left[kCount];
    float right[kCount];
    for (size_t i = 0; i < kCount; ++i) {
        left[i] = kConversions[i].input;
        right[i] = kConversions[kCount - 1 - i].input;
    }
    const float* planes[] = {left, right};
    // The table has 20 entries, so these starts leave 20, 19 and 17 frames: five runs of four with
    // no rest, then four runs with a rest of three and of one.
    for (uint32_t first : {0u, 1u, 3u}) {
        int16_t out[2 * kCount + 1];
        // The guard moves with the frame count. For first = 3 it sits at index 34, right behind 17
        // stereo frames.
        out[2 * (kCount - first)] = 777;
        convertPlanarFloatToS16(planes, 2, first, kCount - first, out);
        for (size_t i = first; i < kCount; ++i) {
            EXPECT_EQ(out[2 * (i - first)], kConversions[i].expected) << "left " << i;
            EXPECT_EQ(out[2 * (i - first) + 1], kConversions[kCount - 1 - i].expected)
                << "right " << i;
        }
        EXPECT_EQ(out[2 * (kCount - first)], 777) << "written past the frames asked for";
    }
}

TEST(PcmConvert, InterleavesPlanesFromTheGivenSample) {
    // Each sample converts to its own index, negated on the right, so a wrong start or swapped
    // channels show up directly.
    const float left[] = {0, 1.0f / 32768, 2.0f / 32768, 3.0f / 32768};
    const float right[] = {0, -1.0f / 32768, -2.0f / 32768, -3.0f / 32768};
    const float* planes[] = {left, right};
    int16_t out[7] = {0, 0, 0, 0, 0, 0, 777};
    convertPlanarFloatToS16(planes, 2, 1, 3, out);
    const int16_t expected[] = {1, -1, 2, -2, 3, -3, 777};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace
