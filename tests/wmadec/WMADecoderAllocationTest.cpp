// WMADecoder with its layers over the scripted core, which allocates
// nothing itself: whatever a read allocates is the decoder's.
#include <gtest/gtest.h>

#include <cstdio>

#include "AllocationCounter.h"
#include "FakeAudec.h"
#include "ScriptedSource.h"
#include "WmaTestUtil.h"
#include "wmadec/WMADecoder.h"

using namespace android;
using namespace kztest;

namespace {

#ifdef KZ_COUNT_ALLOCATIONS
TEST(WMADecoderAllocationTest, SteadyStateReadsAllocateNothing) {
    resetFakeCore();
    fakeCore().recordInputs = false;
    fakeCore().frameSamples = 2048;
    sp<MetaData> format = new MetaData;
    format->setInt32(kKeyChannelCount, 2);
    format->setInt32(kKeySampleRate, 44100);
    sp<ScriptedSource> source = new ScriptedSource(format);
    source->add(Step::timed(DecoderInfo{}.bytes(), 0));
    for (int i = 0; i < 200; ++i) {
        // Several blocks per payload, and payloads split over buffers, so
        // that buffers are held across reads.
        Bytes whole = payload(counting(3 * 2230, i));
        source->add(Step::timed(Bytes(whole.begin(), whole.begin() + 4000), i * 139000));
        source->add(Step::timed(Bytes(whole.begin() + 4000, whole.end()), i * 139000));
    }
    sp<MediaSource> decoder = new WMADecoder(source);
    ASSERT_EQ(OK, decoder->start());

    // The decoding trace goes to a file while counting: its buffer exists
    // already once the first lines are out.
    FILE* saved = stdout;
    FILE* trace = tmpfile();
    ASSERT_NE(nullptr, trace);
    stdout = trace;
    MediaBuffer* buffer = nullptr;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(OK, decoder->read(&buffer));
        buffer->release();
    }
    int reads = 0;
    size_t pcmBytes = 0;
    startCountingAllocations();
    for (; reads < 300; ++reads) {
        if (decoder->read(&buffer) != OK) break;
        pcmBytes += buffer->range_length();
        buffer->release();
    }
    const uint64_t allocations = stopCountingAllocations();
    stdout = saved;
    fclose(trace);

    EXPECT_EQ(300, reads);
    EXPECT_GT(pcmBytes, 200u * 2048 * 4);
    EXPECT_EQ(0u, allocations);
    decoder->stop();
}
#endif

}  // namespace
