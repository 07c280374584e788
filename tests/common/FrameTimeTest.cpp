/*
 * Checks how timeOfFrame turns a running frame count into a time in microseconds, through a table
 * of anchors, counts and rates with hand-worked results.
 */
#include <gtest/gtest.h>

#include "common/DecoderSource.h"

using android::timeOfFrame;

namespace {

struct FrameTimeCase {
    const char* name;
    int64_t anchorTimeUs;
    int64_t frames;
    int32_t sampleRate;
    int64_t expectedUs;
};

TEST(FrameTimeTest, TimesComeFromTheFrameCountTruncatedAndAZeroRateStaysAtTheBase) {
    // 1024 frames at 44100 Hz last 23219.95 us, hence 1023219. Three reads of 2048 frames give
    // 139319 from the total count, where adding up three truncated times of 46439 would give
    // 139317.
    const FrameTimeCase cases[] = {
        {"first frame at the base", 1000000, 0, 44100, 1000000},
        {"one AAC frame at 44100 Hz", 1000000, 1024, 44100, 1023219},
        {"two AAC frames", 1000000, 2048, 44100, 1046439},
        {"three 2048-frame reads", 0, 3 * 2048, 44100, 139319},
        {"truncated, not rounded", 0, 1, 3, 333333},
        {"a base awaited from the input", -1, 2048, 44100, 46438},
        // A count past 32 bits, whose product with 10^6 needs 64.
        {"a day's worth of frames and more", 0, 5000000000, 48000, 104166666666},
        {"a rate of 0 gives every frame the base", 5000, 4096, 0, 5000},
        {"so does a negative rate", 5000, 4096, -44100, 5000},
    };
    for (const FrameTimeCase& c : cases) {
        EXPECT_EQ(c.expectedUs, timeOfFrame(c.anchorTimeUs, c.frames, c.sampleRate)) << c.name;
    }
}

}  // namespace
