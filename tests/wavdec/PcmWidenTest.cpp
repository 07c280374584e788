#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "wavdec/PcmWiden.h"

using namespace android;

namespace {

const int16_t kGuard = 0x5a5a;

TEST(PcmWiden, ScalarFormMapsBytesToCentredSamples) {
    const uint8_t in[] = {0x00, 0x01, 0x7f, 0x80, 0x81, 0xfe, 0xff};
    const int16_t expected[] = {-32768, -32512, -256, 0, 256, 32256, 32512};
    int16_t out[7];
    widenU8ToS16Scalar(in, out, 7);
    EXPECT_EQ(std::vector<int16_t>(out, out + 7), std::vector<int16_t>(expected, expected + 7));
}

// Every byte value, at every length 0..67 (whole vector groups and every
// tail) and every start offset within a vector, through the public entry and
// the scalar form: equal outputs and nothing written past the count.
TEST(PcmWiden, PublicEntryEqualsScalarFormOnEveryLengthAndOffset) {
    std::vector<uint8_t> input(256 + 16 + 67);
    std::iota(input.begin(), input.begin() + 256, 0);
    std::mt19937 rng(15);
    std::shuffle(input.begin(), input.begin() + 256, rng);
    for (size_t i = 256; i < input.size(); ++i) input[i] = static_cast<uint8_t>(rng());

    std::vector<size_t> lengths(68);
    std::iota(lengths.begin(), lengths.end(), 0);
    lengths.push_back(256);
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t length : lengths) {
            std::vector<int16_t> ours(offset + length + 8, kGuard);
            std::vector<int16_t> scalar(offset + length + 8, kGuard);
            widenU8ToS16(&input[offset], &ours[offset], length);
            widenU8ToS16Scalar(&input[offset], &scalar[offset], length);
            ASSERT_EQ(ours, scalar) << "offset " << offset << " length " << length;
            ASSERT_TRUE(std::all_of(ours.begin() + offset + length, ours.end(),
                                    [](int16_t s) { return s == kGuard; }))
                << "offset " << offset << " length " << length;
        }
    }
}

}  // namespace
