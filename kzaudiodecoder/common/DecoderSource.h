#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/MediaBufferGroup.h"
#include "framework/MediaSource.h"
#include "framework/MetaData.h"

namespace android {

// Where a decoder's lifecycle checks stand in their failure messages: the
// decoder's log tag (null for none), its source path without extension, and
// the line each check names.
struct LifecycleCheckSites {
    const char* tag;
    const char* source;
    int startWhenStarted;
    int stopWhenStopped;
    int negativeSeekTime;
    int untimedBufferWhileSeeking;
};

// The time of the frame `frames` frames after the time base, truncated to
// whole microseconds. Without a positive rate no frame has a duration, so
// every frame stays at the base.
inline int64_t timeOfFrame(int64_t anchorTimeUs, int64_t frames, int32_t sampleRate) {
    if (sampleRate <= 0) return anchorTimeUs;
    return anchorTimeUs + (frames * 1000000) / sampleRate;
}

// What every decoder does alike around its codec: it wraps the track source,
// hands out the output format, runs start and stop with their checks, holds
// one output buffer between them, holds the source buffer being consumed, and
// keeps the time base and the frames handed out since it was taken.
//
// start and stop are run here, each with one step of the codec's own. Each
// decoder's read stays its own, because the decoders take input and time
// bases by different rules; it calls the helpers below for the steps they
// share, so that it shows its decoding and little else.
class DecoderSource : public MediaSource {
public:
    status_t start(MetaData* params = nullptr) final;
    status_t stop() final;
    sp<MetaData> getFormat() final;

protected:
    // The time base while the next timed input buffer is to set it.
    static constexpr int64_t kTimeBaseFromInput = -1;

    // `sites` must outlive the decoder: each decoder passes a constant.
    DecoderSource(const sp<MediaSource>& source, const LifecycleCheckSites& sites);
    // Releases an input buffer still held when the decoder never started. A
    // started decoder must be stopped by its own destructor, while its codec
    // state is still there.
    ~DecoderSource() override;

    // The codec's part of start, run after the time base is set to 0 and
    // before the output buffer exists: sets the output buffer's capacity. A
    // status other than OK is start's answer, and the decoder stays stopped.
    virtual status_t prepareStart(size_t* outputBytes) = 0;
    // The codec's part of stop, run once the held input is released.
    virtual void onStop() {}

    // Builds mMeta from the track: raw PCM with the given channel count and
    // rate, and the track's duration when it has one. The decoder adds its
    // own keys and its name.
    void buildOutputFormat(const sp<MetaData>& track, int32_t channels, int32_t sampleRate);

    // The seek time of a read's options, or -1 without a seek request. A
    // seek checks its time, drops the held input and restarts the frame
    // count; what the codec resets is the decoder's.
    int64_t takeSeekRequest(const ReadOptions* options);
    // Reads the next source buffer into mInputBuffer; the source's status.
    // Inline, as releaseInput: a read that gathers small buffers calls both
    // for each.
    status_t readInput(const ReadOptions* options) {
        status_t err = mSource->read(&mInputBuffer, options);
        if (err != OK) mInputBuffer = nullptr;
        return err;
    }
    // The time the held input carries, if it carries one. A buffer read
    // while seeking (seekTimeUs not negative) must carry one.
    bool inputTime(int64_t seekTimeUs, int64_t* timeUs) const;
    void releaseInput() {
        if (mInputBuffer == nullptr) return;
        mInputBuffer->release();
        mInputBuffer = nullptr;
    }

    // The held input's time becomes the time base where one is awaited.
    void takeAwaitedTimeBase(int64_t seekTimeUs) {
        int64_t timeUs;
        if (inputTime(seekTimeUs, &timeUs) && mAnchorTimeUs == kTimeBaseFromInput) {
            restartTimeBase(timeUs);
        }
    }
    void restartTimeBase(int64_t timeUs) {
        mAnchorTimeUs = timeUs;
        mNumFramesOutput = 0;
    }
    // Stamps the output with the time of its first frame and counts its
    // frames.
    void stampOutput(MediaBuffer* buffer, int32_t sampleRate, int64_t frames) {
        buffer->meta_data()->setInt64(kKeyTime,
                                      timeOfFrame(mAnchorTimeUs, mNumFramesOutput, sampleRate));
        mNumFramesOutput += frames;
    }

    sp<MediaSource> mSource;
    sp<MetaData> mMeta;
    bool mStarted;
    MediaBufferGroup* mBufferGroup;
    MediaBuffer* mInputBuffer;
    // Time base in microseconds, or kTimeBaseFromInput.
    int64_t mAnchorTimeUs;
    // Frames handed out since the time base was taken.
    int64_t mNumFramesOutput;

private:
    const LifecycleCheckSites& mSites;

    DecoderSource(const DecoderSource&) = delete;
    DecoderSource& operator=(const DecoderSource&) = delete;
};

}  // namespace android
