/*
 * Checks the conversion of one float plane to 16-bit samples. A table of inputs and exact results
 * fixes the rule for both the entry point and the scalar form, and a sweep of lengths and starts
 * then holds the two forms to each other on mixed data.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "KernelInputs.h"
#include "pcmconvert/FloatToS16.h"

namespace {

using pcmtest::kUntouched;

struct Conversion {
    float input;
    int16_t expected;
};

// One output step. It is a power of two, so multiplying by it is exact here and the ties in the
// table remain ties: 2.5f * kLsb scales back to exactly 2.5 and rounds to 2.
const float kLsb = 1.0f / 32768.0f;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Scaled by 32768, NaN to 0, clipped, rounded to nearest with ties to even.
const Conversion kRule[] = {
    {0.5f * kLsb, 0},
    {1.5f * kLsb, 2},
    {2.5f * kLsb, 2},
    {-0.5f * kLsb, 0},
    {-1.5f * kLsb, -2},
    {-2.5f * kLsb, -2},
    {-2.51f * kLsb, -3},
    {0.49f * kLsb, 0},
    {0.51f * kLsb, 1},
    {0.5f, 16384},
    {32766.5f * kLsb, 32766},
    {32767.4f * kLsb, 32767},
    {32767.5f * kLsb, 32767},
    {1.0f, 32767},
    {2.0f, 32767},
    {-1.0f, -32768},
    {-32768.5f * kLsb, -32768},
    {1e10f, 32767},
    {-1e10f, -32768},
    {kInf, 32767},
    {-kInf, -32768},
    {kNaN, 0},
    {-kNaN, 0},
    {std::numeric_limits<float>::signaling_NaN(), 0},
    {FLT_TRUE_MIN, 0},
    {-1e-40f, 0},
    {-0.0f, 0},
};

// Each value fills a run that the vector form takes in full and then a tail,
// and goes once through the scalar form.
TEST(FloatToS16, EveryFormFollowsTheRule) {
    const int32_t kRun = 19;
    for (const Conversion& c : kRule) {
        const std::vector<float> in(kRun, c.input);
        std::vector<int16_t> out(kRun, kUntouched);
        pcmFloatToS16(in.data(), out.data(), kRun);
        EXPECT_EQ(out, std::vector<int16_t>(kRun, c.expected)) << c.input / kLsb << " LSB";
        int16_t scalar = kUntouched;
        pcmFloatToS16Scalar(&c.input, &scalar, 1);
        EXPECT_EQ(scalar, c.expected) << c.input / kLsb << " LSB";
    }
}

TEST(FloatToS16, EntryEqualsScalarFormAtEveryLengthAndStart) {
    pcmtest::forEachLengthAndStart([](int32_t length, int32_t start) {
        // The seed follows the start, so a different edge sample comes first at each start.
        const std::vector<float> in = pcmtest::mixedSamples(start + length, start + 1);
        std::vector<int16_t> expected(start + length + pcmtest::kOutputSlack, kUntouched);
        std::vector<int16_t> actual = expected;
        pcmFloatToS16Scalar(in.data() + start, expected.data() + start, length);
        pcmFloatToS16(in.data() + start, actual.data() + start, length);
        ASSERT_EQ(actual, expected) << "length " << length << ", start " << start;
        // Equality alone would pass if both forms wrote outside the range in the same way, so the
        // filler around it is checked separately.
        ASSERT_TRUE(pcmtest::untouchedOutside(actual, start, start + length));
    });
}

}  // namespace
