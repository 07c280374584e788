#pragma once

#include <cstdint>
#include <vector>

#include "framework/MediaSource.h"

namespace kztest {

// One step of a script: a buffer to hand out (with an optional kKeyTime)
// or a status to return instead.
struct Step {
    std::vector<uint8_t> bytes;
    bool hasTime = false;
    int64_t timeUs = 0;
    android::status_t status = android::OK;

    static Step buffer(std::vector<uint8_t> bytes);
    static Step timed(std::vector<uint8_t> bytes, int64_t timeUs);
    static Step fail(android::status_t status);
};

// What the decoder passed to one read of the source.
struct ReadCall {
    bool seek;
    int64_t seekTimeUs;
};

// A track source that plays a script, records every call and serves its
// buffers from a pool of its own, so that steady-state reads allocate
// nothing. After the last step it answers ERROR_END_OF_STREAM; a seek
// jumps to the step registered for it (or stays where it is).
class ScriptedSource : public android::MediaSource, public android::MediaBufferObserver {
public:
    explicit ScriptedSource(const android::sp<android::MetaData>& format);

    void add(Step step);
    // The next read that carries a seek to timeUs continues at step index.
    void onSeek(int64_t timeUs, size_t index);

    android::status_t start(android::MetaData* params = nullptr) override;
    android::status_t stop() override;
    android::sp<android::MetaData> getFormat() override;
    android::status_t read(android::MediaBuffer** out,
                           const ReadOptions* options = nullptr) override;
    void signalBufferReturned(android::MediaBuffer* buffer) override;

    int startCount() const { return mStartCount; }
    int stopCount() const { return mStopCount; }
    const std::vector<ReadCall>& reads() const { return mReads; }
    // Buffers handed out and not yet released.
    int outstanding() const { return mOutstanding; }
    size_t position() const { return mNext; }

protected:
    ~ScriptedSource() override;

private:
    android::MediaBuffer* freeBuffer(size_t capacity);

    android::sp<android::MetaData> mFormat;
    std::vector<Step> mSteps;
    std::vector<std::pair<int64_t, size_t>> mSeekTargets;
    size_t mNext = 0;
    int mStartCount = 0;
    int mStopCount = 0;
    int mOutstanding = 0;
    std::vector<ReadCall> mReads;
    std::vector<android::MediaBuffer*> mPool;
    std::vector<bool> mPoolFree;
};

}  // namespace kztest
