#include <gtest/gtest.h>

#include <vector>

#include "KernelInputs.h"
#include "pcmconvert/InterleaveS16Pairs.h"

namespace {

using pcmtest::kUntouched;

TEST(InterleaveS16Pairs, PutsLeftFirst) {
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

// Separate planes, and one plane as both (mono doubled).
TEST(InterleaveS16Pairs, EntryEqualsScalarFormAtEveryLengthAndStart) {
    pcmtest::forEachLengthAndStart([](int32_t length, int32_t start) {
        const std::vector<int16_t> left = pcmtest::mixedS16(start + length, start + 1);
        const std::vector<int16_t> right = pcmtest::mixedS16(start + length, start + 9);
        for (const int16_t* second : {right.data(), left.data()}) {
            std::vector<int16_t> expected(2 * (start + length) + pcmtest::kOutputSlack, kUntouched);
            std::vector<int16_t> actual = expected;
            pcmInterleaveS16PairsScalar(left.data() + start, second + start,
                                        expected.data() + start, length);
            pcmInterleaveS16Pairs(left.data() + start, second + start, actual.data() + start,
                                  length);
            ASSERT_EQ(actual, expected) << "length " << length << ", start " << start;
            ASSERT_TRUE(pcmtest::untouchedOutside(actual, start, start + 2 * length));
        }
    });
}

}  // namespace
