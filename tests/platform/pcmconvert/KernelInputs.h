// Inputs that hold a kernel's vector forms against its scalar form: the
// values where conversions go wrong, mixed with random ones, and the lengths
// and unaligned starts that reach every tail.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace pcmtest {

// Clipping (full scale, just past it, huge, infinite), NaN of both signs and
// signalling, denormals, both zeros and rounding ties of both signs.
std::vector<float> edgeSamples();

// `count` samples: the edge samples in turn with random ones between them,
// most within full scale and some beyond it.
std::vector<float> mixedSamples(size_t count, uint32_t seed);

// Random 16-bit samples, the extremes among them.
std::vector<int16_t> mixedS16(size_t count, uint32_t seed);

// Calls check(length, start) for every length 0..67 and one long run, each
// at starts 0..3 elements into the buffers, so that vector loops meet every
// tail and misaligned loads and stores.
constexpr int32_t kLongRun = 1029;
constexpr int32_t kLastStart = 3;
void forEachLengthAndStart(const std::function<void(int32_t length, int32_t start)>& check);

// Filler of output buffers, to see writes outside what was asked for.
constexpr int16_t kUntouched = 0x5A5A;
// Room left behind the output asked for.
constexpr size_t kOutputSlack = 16;

// True when out holds kUntouched everywhere but in [from, to).
bool untouchedOutside(const std::vector<int16_t>& out, size_t from, size_t to);

// Holds a kernel of two planes to pairs to its scalar form at every length
// and start, with two planes and with one plane as both (mono doubled).
template <typename Sample>
void expectPairsEntryEqualsScalar(void (*entry)(const Sample*, const Sample*, int16_t*, int32_t),
                                  void (*scalar)(const Sample*, const Sample*, int16_t*, int32_t),
                                  std::vector<Sample> (*samples)(size_t count, uint32_t seed)) {
    forEachLengthAndStart([&](int32_t length, int32_t start) {
        const std::vector<Sample> left = samples(start + length, start + 1);
        const std::vector<Sample> right = samples(start + length, start + 7);
        for (const Sample* second : {right.data(), left.data()}) {
            std::vector<int16_t> expected(2 * (start + length) + kOutputSlack, kUntouched);
            std::vector<int16_t> actual = expected;
            scalar(left.data() + start, second + start, expected.data() + start, length);
            entry(left.data() + start, second + start, actual.data() + start, length);
            ASSERT_EQ(actual, expected) << "length " << length << ", start " << start;
            ASSERT_TRUE(untouchedOutside(actual, start, start + 2 * length));
        }
    });
}

}  // namespace pcmtest
