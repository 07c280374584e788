/*
 * Checks the kernel that turns two float planes into interleaved 16-bit pairs, first on
 * hand-worked values, then by comparing the entry point with its scalar form.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KernelInputs.h"
#include "pcmconvert/FloatPairsToS16.h"

namespace {

using pcmtest::kUntouched;

// Left first, each sample by the plane rule: ties to even, clipping, NaN 0.
TEST(FloatPairsToS16, InterleavesLeftFirstWithTheRule) {
    const float kLsb = 1.0f / 32768.0f;
    // In LSB, 0.5 ties to 0, 1.5 to 2 and -2.5 to -2; 0.25 gives 0.25 * 32768 = 8192, and 2.0 and
    // -1e10 clip to 32767 and -32768.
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

TEST(FloatPairsToS16, EntryEqualsScalarFormAtEveryLengthAndStart) {
    pcmtest::expectPairsEntryEqualsScalar(pcmFloatPairsToS16, pcmFloatPairsToS16Scalar,
                                          pcmtest::mixedSamples);
}

}  // namespace
