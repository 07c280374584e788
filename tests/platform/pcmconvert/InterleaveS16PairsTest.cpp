/*
 * Checks the kernel that interleaves two 16-bit planes, on a fixed example and then against its
 * scalar form across lengths and starts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KernelInputs.h"
#include "pcmconvert/InterleaveS16Pairs.h"

namespace {

using pcmtest::kUntouched;

TEST(InterleaveS16Pairs, PutsLeftFirst) {
    // Left counts up and right mirrors it with negative signs, so a swapped or shifted pair shows
    // at once. The ninth pair carries both 16-bit extremes, which must pass through unchanged.
    const int16_t left[9] = {1, 2, 3, 4, 5, 6, 7, 8, -32768};
    const int16_t right[9] = {-1, -2, -3, -4, -5, -6, -7, -8, 32767};
    const std::vector<int16_t> expected = {1,  -1, 2,  -2, 3,  -3, 4,  -4,     5,
                                           -5, 6,  -6, 7,  -7, 8,  -8, -32768, 32767};
    std::vector<int16_t> out(expected.size(), kUntouched);
    pcmInterleaveS16Pairs(left, right, out.data(), 9);
    EXPECT_EQ(out, expected);
    std::vector<int16_t> scalar(expected.size(), kUntouched);
    pcmInterleaveS16PairsScalar(left, right, scalar.data(), 9);
    EXPECT_EQ(scalar, expected);
}

TEST(InterleaveS16Pairs, EntryEqualsScalarFormAtEveryLengthAndStart) {
    pcmtest::expectPairsEntryEqualsScalar(pcmInterleaveS16Pairs, pcmInterleaveS16PairsScalar,
                                          pcmtest::mixedS16);
}

}  // namespace
