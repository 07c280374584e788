// Steady-state decoding allocates nothing, in either mode.
#include <gtest/gtest.h>

#include "AacHarness.h"
#include "AacTestStreams.h"
#include "AllocationCounter.h"

using namespace android;
using namespace kztest;

namespace {

// Counts the allocations of 40 reads that follow 8 uncounted ones, so the stream must hold at
// least 48 units. The sum covers all 40 reads, so a single allocation in any of them makes it
// non-zero.
uint64_t allocationsOfSteadyReads(const EncodedStream& encoded, int32_t rate) {
    sp<ScriptedSource> source =
        unitSource(aacTrackFormat(rate, encoded.stream.config), encoded.stream, 1024, rate);
    sp<MediaSource> decoder = aacDecoder(source);
    EXPECT_EQ(decoder->start(), OK);
    // Warm up: the first frames set up the codecs' lazily built state.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(readOnce(decoder).status, OK);

    uint64_t allocations = 0;
    for (int i = 0; i < 40; ++i) {
        MediaBuffer* buffer = nullptr;
        // The window holds just the read and the release of its buffer. The status is checked
        // after counting stops, so that the test framework's own work stays out of the sum.
        startCountingAllocations();
        const status_t err = decoder->read(&buffer);
        if (err == OK) buffer->release();
        allocations += stopCountingAllocations();
        EXPECT_EQ(err, OK);
    }
    decoder->stop();
    return allocations;
}

class AacAllocationTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KZ_COUNT_ALLOCATIONS
        // A skip in SetUp keeps the test body from running at all.
        GTEST_SKIP() << "allocation counting is off in sanitized builds";
#endif
    }
};

TEST_F(AacAllocationTest, EngineFramesAllocateNothing) {
    // 60 units cover the 48 reads with some to spare; a failed encode leaves fewer and skips the
    // test.
    if (lcStereo44100().stream.units.size() < 60) GTEST_SKIP() << "ffmpeg could not encode";
    EXPECT_EQ(allocationsOfSteadyReads(lcStereo44100(), 44100), 0u);
}

TEST_F(AacAllocationTest, SurroundFramesAllocateNothing) {
    if (lcSurround48000().stream.units.size() < 60) GTEST_SKIP() << "ffmpeg could not encode";
    EXPECT_EQ(allocationsOfSteadyReads(lcSurround48000(), 48000), 0u);
}

TEST_F(AacAllocationTest, FaadFramesAllocateNothing) {
    if (mainStereo48000().stream.units.size() < 60) GTEST_SKIP() << "ffmpeg could not encode";
    EXPECT_EQ(allocationsOfSteadyReads(mainStereo48000(), 48000), 0u);
}

}  // namespace
