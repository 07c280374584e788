#include <gtest/gtest.h>

#include <vector>

#include "KernelInputs.h"
#include "pcmconvert/FloatPairsToS16.h"

namespace {

using pcmtest::kUntouched;

// Left first, each sample by the plane rule: ties to even, clipping, NaN 0.
TEST(FloatPairsToS16, InterleavesLeftFirstWithTheRule) {
    const float kLsb = 1.0f / 32768.0f;
    const float left[9] = {0.5f * kLsb, 1.5f * kLsb, 2.0f, -2.5f * kLsb, 0, 0, 0, 0, 7 * kLsb};
    const float right[9] = {-1.5f * kLsb, -1e10f, 0.25f, 0, 0, 0, 0, 0, -7 * kLsb};
    const std::vector<int16_t> expected = {0, -2, 2, -32768, 32767, 8192, -2, 0, 0,
                                           0, 0,  0, 0,      0,     0,    0,  7, -7};
    std::vector<int16_t> out(expected.size(), kUntouched);
    pcmFloatPairsToS16(left, right, out.data(), 9);
    EXPECT_EQ(out, expected);
    std::vector<int16_t> scalar(expected.size(), kUntouched);
    pcmFloatPairsToS16Scalar(left, right, scalar.data(), 9);
    EXPECT_EQ(scalar, expected);
}

// Separate planes, and one plane as both (mono doubled).
TEST(FloatPairsToS16, EntryEqualsScalarFormAtEveryLengthAndStart) {
    pcmtest::forEachLengthAndStart([](int32_t length, int32_t start) {
        const std::vector<float> left = pcmtest::mixedSamples(start + length, start + 1);
        const std::vector<float> right = pcmtest::mixedSamples(start + length, start + 7);
        for (const float* second : {right.data(), left.data()}) {
            std::vector<int16_t> expected(2 * (start + length) + pcmtest::kOutputSlack, kUntouched);
            std::vector<int16_t> actual = expected;
            pcmFloatPairsToS16Scalar(left.data() + start, second + start, expected.data() + start,
                                     length);
            pcmFloatPairsToS16(left.data() + start, second + start, actual.data() + start, length);
            ASSERT_EQ(actual, expected) << "length " << length << ", start " << start;
            ASSERT_TRUE(pcmtest::untouchedOutside(actual, start, start + 2 * length));
        }
    });
}

}  // namespace
