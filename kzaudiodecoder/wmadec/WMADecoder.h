#pragma once

#include <cstdint>

#include "framework/MediaBufferGroup.h"
#include "framework/MediaSource.h"
#include "framework/MetaData.h"
#include "wmadec/CPvWMA_Decoder.h"
#include "wmadec/WmaExternal.h"

namespace android {

// Decodes a Windows Media Audio version 1 or 2 track: the first buffer is
// the decoder information, every later one carries length-prefixed payloads.
// Each read hands out at most one WMA frame of interleaved 16-bit PCM.
class WMADecoder : public MediaSource {
public:
    explicit WMADecoder(const sp<MediaSource>& source);

    status_t start(MetaData* params = nullptr) override;
    status_t stop() override;
    sp<MetaData> getFormat() override;
    status_t read(MediaBuffer** out, const ReadOptions* options = nullptr) override;

protected:
    ~WMADecoder() override;

private:
    // Takes up the decoder information in the held buffer.
    status_t takeUpDecoderInfo(MediaBuffer* buffer, MediaBuffer** out);
    // After the source has ended: hands out what the core still holds, then
    // the source's status.
    status_t drain(MediaBuffer** out);
    // Stamps the output with the time of its first frame and counts its frames.
    void stampOutput(MediaBuffer* buffer);
    void endDecoder();

    sp<MediaSource> mSource;
    sp<MetaData> mMeta;
    int32_t mNumChannels;
    int32_t mSampleRate;
    bool mStarted;
    int32_t mDecoderInitialized;
    MediaBufferGroup* mBufferGroup;
    CPvWMA_Decoder* mDecoder;
    tPVWMADecoderExternal* mExternal;
    int64_t mAnchorTimeUs;
    int64_t mNumFramesOutput;
    MediaBuffer* mInputBuffer;
    int64_t mLastInputTimeUs;
    int64_t mNextResyncTimeUs;
    // The core has given its PCM times: they, not the input's, set the base.
    bool mCoreTimesPcm;

    status_t mEndStatus;  // the source's closing status, once it has ended
    bool mDrained;        // the core has handed out all it held after the end

    WMADecoder(const WMADecoder&) = delete;
    WMADecoder& operator=(const WMADecoder&) = delete;
};

}  // namespace android
