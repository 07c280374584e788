#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "aacdec/SixChannelMix.h"

namespace {

// Odd, so that mixing it into itself would change it.
const int16_t kGuard = 0x5a5b;

// Centre, left and right runs in which every triple of the edge values
// (full scale both ways, -1, 0, 1, odd and even neighbours) occurs, followed
// by random samples.
struct MixInput {
    std::vector<int16_t> centre, left, right;
};

MixInput mixInput() {
    const int16_t edges[] = {-32768, -32767, -2, -1, 0, 1, 2, 32766, 32767};
    MixInput in;
    for (int16_t c : edges) {
        for (int16_t l : edges) {
            for (int16_t r : edges) {
                in.centre.push_back(c);
                in.left.push_back(l);
                in.right.push_back(r);
            }
        }
    }
    std::mt19937 rng(15);
    for (int i = 0; i < 8 + 67; ++i) {
        in.centre.push_back(static_cast<int16_t>(rng()));
        in.left.push_back(static_cast<int16_t>(rng()));
        in.right.push_back(static_cast<int16_t>(rng()));
    }
    return in;
}

bool guardsIntact(const std::vector<int16_t>& v, size_t from) {
    return std::all_of(v.begin() + from, v.end(), [](int16_t s) { return s == kGuard; });
}

// The public entry mixes in place exactly as the scalar form does, at every
// length 0..67 and at the whole edge grid, from every start within a vector,
// and writes nothing past the count.
TEST(SixChannelMix, PublicEntryEqualsScalarFormInPlace) {
    const MixInput in = mixInput();
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 67; ++n) lengths.push_back(n);
    lengths.push_back(9 * 9 * 9);
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length : lengths) {
            // Each run sits at `start` in buffers with guards behind it.
            auto place = [&](const std::vector<int16_t>& from) {
                std::vector<int16_t> buffer(start + length + 8, kGuard);
                std::copy(from.begin() + start, from.begin() + start + length,
                          buffer.begin() + start);
                return buffer;
            };
            const std::vector<int16_t> centre = place(in.centre);
            std::vector<int16_t> left = place(in.left), right = place(in.right);
            std::vector<int16_t> scalarLeft = left, scalarRight = right;
            android::sixChannelMixCentre(&centre[start], &left[start], &right[start],
                                         static_cast<int32_t>(length));
            android::sixChannelMixCentreScalar(&centre[start], &scalarLeft[start],
                                               &scalarRight[start], static_cast<int32_t>(length));
            ASSERT_EQ(left, scalarLeft) << "start " << start << " length " << length;
            ASSERT_EQ(right, scalarRight) << "start " << start << " length " << length;
            ASSERT_TRUE(guardsIntact(left, start + length) && guardsIntact(right, start + length))
                << "start " << start << " length " << length;
        }
    }
}

// Where a halving add would differ from shifting each operand: both odd.
TEST(SixChannelMix, ShiftsEachOperandBeforeAddingInTheVectorForm) {
    std::vector<int16_t> centre(16, 1), left(16, 1), right(16, -1);
    android::sixChannelMixCentre(centre.data(), left.data(), right.data(), 16);
    EXPECT_EQ(left, std::vector<int16_t>(16, 0));
    EXPECT_EQ(right, std::vector<int16_t>(16, -1));
}

TEST(SixChannelMix, NegativeCountMixesNothing) {
    int16_t centre[1] = {100}, left[1] = {200}, right[1] = {300};
    android::sixChannelMixCentre(centre, left, right, -5);
    EXPECT_EQ(left[0], 200);
    EXPECT_EQ(right[0], 300);
}

}  // namespace
