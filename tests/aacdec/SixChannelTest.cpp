#include <gtest/gtest.h>

#include "aacdec/SixChannelMix.h"

namespace {

struct MixCase {
    int16_t centre, left, right;
    int16_t mixedLeft, mixedRight;
};

// Arithmetic shifts round toward minus infinity; full-scale inputs stay in range.
const MixCase kMixCases[] = {
    {1000, 2000, -2000, 1500, -500},
    {32767, 32767, 32767, 32766, 32766},
    {-32768, -32768, -32768, -32768, -32768},
    {-32768, 32767, -32768, -1, -32768},
    {-1, -1, 1, -2, -1},
    {0, 3, -3, 1, -2},
};

TEST(SixChannelMix, HalvesCentreAndPairBeforeAdding) {
    for (const MixCase& c : kMixCases) {
        // Each case at two positions, to show samples do not bleed.
        const int16_t centre[2] = {c.centre, 0};
        int16_t left[2] = {c.left, 7};
        int16_t right[2] = {c.right, -7};
        android::sixChannelMixCentre(centre, left, right, 2);
        EXPECT_EQ(left[0], c.mixedLeft) << c.centre << " " << c.left;
        EXPECT_EQ(right[0], c.mixedRight) << c.centre << " " << c.right;
        EXPECT_EQ(left[1], 3);
        EXPECT_EQ(right[1], -4);
    }
}

}  // namespace
