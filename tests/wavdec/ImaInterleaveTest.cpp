#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "wavdec/ImaInterleave.h"

using namespace android;

namespace {

const int16_t kGuard = 0x5a5b;

// A work area laid out as the IMA decoder lays it out: channel 0 from
// `offset`, channel 1 (stereo) from `offset` + 2 x frames + 8, guard words
// after it.
struct Area {
    std::vector<int16_t> samples;
    int16_t* left;
    const int16_t* right;
};

Area makeArea(int32_t frames, int32_t offset, bool mono, uint32_t seed) {
    Area area;
    const size_t rightStart = static_cast<size_t>(offset) + 2 * frames + 8;
    area.samples.assign(rightStart + frames + 8, kGuard);
    std::mt19937 rng(seed);
    for (int32_t j = 0; j < frames; ++j) {
        area.samples[offset + j] = static_cast<int16_t>(rng());
        area.samples[rightStart + j] = static_cast<int16_t>(rng());
    }
    area.left = area.samples.data() + offset;
    area.right = mono ? area.left : area.samples.data() + rightStart;
    return area;
}

std::vector<int16_t> expectedFrames(const Area& area, int32_t frames) {
    std::vector<int16_t> frames2;
    for (int32_t j = 0; j < frames; ++j) {
        frames2.push_back(area.left[j]);
        frames2.push_back(area.right[j]);
    }
    return frames2;
}

// Stereo and mono, every length 0..67 (whole groups and every tail) and a
// block's worth, at every start offset within a vector: the public entry
// equals the scalar form over the whole area, and the frames are the
// channels' samples side by side.
TEST(ImaInterleave, PublicEntryEqualsScalarFormAndBuildsFrames) {
    std::vector<int32_t> lengths;
    for (int32_t n = 0; n <= 67; ++n) lengths.push_back(n);
    lengths.push_back(2041);
    for (bool mono : {false, true}) {
        for (int32_t offset = 0; offset < 8; ++offset) {
            for (int32_t frames : lengths) {
                Area ours = makeArea(frames, offset, mono, 7 + frames);
                Area scalar = makeArea(frames, offset, mono, 7 + frames);
                const std::vector<int16_t> expected = expectedFrames(ours, frames);
                imaInterleaveInPlace(ours.left, ours.right, frames);
                imaInterleaveInPlaceScalar(scalar.left, scalar.right, frames);
                ASSERT_EQ(ours.samples, scalar.samples)
                    << (mono ? "mono" : "stereo") << " offset " << offset << " frames " << frames;
                ASSERT_EQ(std::vector<int16_t>(ours.left, ours.left + 2 * frames), expected)
                    << (mono ? "mono" : "stereo") << " offset " << offset << " frames " << frames;
                if (mono) {
                    ASSERT_EQ(ours.samples[offset + 2 * frames], kGuard);
                }
            }
        }
    }
}

}  // namespace
