/*
 * Checks the kernel that interleaves a variable number of float planes as 16-bit samples, from a
 * given first sample. One test uses worked values, one compares it with the scalar form, and one
 * covers channel counts of zero and below.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KernelInputs.h"
#include "pcmconvert/FloatPlanesToS16.h"

namespace {

using pcmtest::kUntouched;

TEST(FloatPlanesToS16, InterleavesThePlanesFromTheGivenSample) {
    const float kLsb = 1.0f / 32768.0f;
    const float left[] = {0, 1 * kLsb, 2 * kLsb, 3 * kLsb};
    const float right[] = {0, -1 * kLsb, -2 * kLsb, -3 * kLsb};
    const float centre[] = {0, 1.5f * kLsb, 2.5f * kLsb, 1e10f};
    const float* planes[] = {left, right, centre};
    // Three planes from sample 1, three samples each, fill nine places; the tenth must keep the
    // filler. The centre plane gives 1.5 to 2, 2.5 to 2, and 1e10 clipped to 32767.
    std::vector<int16_t> out(10, kUntouched);
    pcmFloatPlanesToS16(planes, 3, 1, 3, out.data());
    EXPECT_EQ(out, (std::vector<int16_t>{1, -1, 2, 2, -2, 2, 3, -3, 32767, kUntouched}));
}

// Mono and stereo take the plane and pair kernels, more channels the block
// path: counts that end inside, on and past its blocks, from several first
// samples, against the scalar form.
TEST(FloatPlanesToS16, EntryEqualsScalarFormForEveryChannelCount) {
    const uint32_t kCounts[] = {0, 1, 7, 8, 9, 67, 255, 256, 257, 600};
    const uint32_t kFirsts[] = {0, 1, 3};
    // Largest count plus largest first sample, so that no combination reads past a plane.
    const uint32_t kLongest = 600 + 3;
    for (int32_t channels : {1, 2, 3, 5, 6, 8}) {
        std::vector<std::vector<float>> samples;
        std::vector<const float*> planes;
        for (int32_t channel = 0; channel < channels; ++channel) {
            samples.push_back(pcmtest::mixedSamples(kLongest, 11 + channel));
            // The pointer stays valid as samples grows, because moving a vector keeps its heap
            // buffer. The seed differs by channel, so swapped channels would show.
            planes.push_back(samples.back().data());
        }
        for (uint32_t first : kFirsts) {
            for (uint32_t count : kCounts) {
                const size_t written = static_cast<size_t>(count) * channels;
                std::vector<int16_t> expected(written + pcmtest::kOutputSlack, kUntouched);
                std::vector<int16_t> actual = expected;
                pcmFloatPlanesToS16Scalar(planes.data(), channels, first, count, expected.data());
                pcmFloatPlanesToS16(planes.data(), channels, first, count, actual.data());
                ASSERT_EQ(actual, expected)
                    << channels << " channels, first " << first << ", count " << count;
                ASSERT_TRUE(pcmtest::untouchedOutside(actual, 0, written));
            }
        }
    }
}

TEST(FloatPlanesToS16, WritesNothingWithoutChannels) {
    const float plane[8] = {};
    const float* planes[] = {plane};
    std::vector<int16_t> out(8, kUntouched);
    pcmFloatPlanesToS16(planes, 0, 0, 8, out.data());
    // A negative count must not turn into a huge unsigned one; like zero, it writes nothing
    // although 8 samples are asked for.
    pcmFloatPlanesToS16(planes, -1, 0, 8, out.data());
    EXPECT_TRUE(pcmtest::untouchedOutside(out, 0, 0));
}

}  // namespace
