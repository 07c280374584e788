/*
 * Checks the float to 16-bit conversion twice: value by value on a single sample, then for the
 * order and extent of what it writes from two planes.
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

// Scaled by 32768, rounded to nearest with ties to even, clipped.
TEST(PcmConvert, RoundsTiesToEvenAndClips) {
    // A power of two, so products such as 2.5f * lsb are exact and the ties in the table are true
    // ties.
    const float lsb = 1.0f / 32768.0f;
    const Conversion cases[] = {
        {0.0f, 0},
        {0.5f * lsb, 0},
        {1.5f * lsb, 2},
        {2.5f * lsb, 2},
        {-0.5f * lsb, 0},
        {-1.5f * lsb, -2},
        {0.49f * lsb, 0},
        {0.51f * lsb, 1},
        {0.5f, 16384},
        {32766.5f * lsb, 32766},
        {32767.4f * lsb, 32767},
        {1.0f, 32767},
        {-1.0f, -32768},
        {-32768.6f * lsb, -32768},
        {3.0f, 32767},
        {-3.0f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::nanf(""), 0},
    };
    for (const Conversion& c : cases) {
        const float* planes[] = {&c.input};
        // No case expects 12345, so a conversion that writes nothing fails.
        int16_t out = 12345;
        convertPlanarFloatToS16(planes, 1, 0, 1, &out);
        EXPECT_EQ(out, c.expected) << "input " << c.input * 32768.0f << " LSB";
    }
}

TEST(PcmConvert, InterleavesPlanesFromTheGivenSample) {
    const float left[] = {0, 1.0f / 32768, 2.0f / 32768, 3.0f / 32768};
    const float right[] = {0, -1.0f / 32768, -2.0f / 32768, -3.0f / 32768};
    const float* planes[] = {left, right};
    // The seventh slot is a guard: 2 planes of 3 samples fill six, and 777 must survive. Starting
    // at sample 1 skips the leading zeros.
    int16_t out[7] = {0, 0, 0, 0, 0, 0, 777};
    convertPlanarFloatToS16(planes, 2, 1, 3, out);
    const int16_t expected[] = {1, -1, 2, -2, 3, -3, 777};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace
