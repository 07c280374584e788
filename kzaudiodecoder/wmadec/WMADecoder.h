#pragma once

#include <cstdint>

#include "common/DecoderSource.h"
#include "wmadec/CPvWMA_Decoder.h"
#include "wmadec/WmaExternal.h"
#include "wmadec/WmaPcmClock.h"

namespace android {

// Decodes a Windows Media Audio version 1 or 2 track: the first buffer is
// the decoder information, every later one carries length-prefixed payloads.
// Each read hands out at most one WMA frame of interleaved 16-bit PCM.
class WMADecoder : public DecoderSource {
public:
    explicit WMADecoder(const sp<MediaSource>& source);

    status_t read(MediaBuffer** out, const ReadOptions* options = nullptr) override;

protected:
    ~WMADecoder() override;

private:
    status_t prepareStart(size_t* outputBytes) override;

    // The source has ended with `sourceStatus`: once the decoder has
    // started decoding, what the core still holds is handed out first.
    status_t endInput(status_t sourceStatus, MediaBuffer** out);
    // Gives the core the new input buffer's time and takes the time base
    // from it where one is awaited.
    void takeInputTime(int64_t seekTimeUs);
    // Takes up the decoder information in the held buffer.
    status_t takeUpDecoderInfo(MediaBuffer* buffer, MediaBuffer** out);
    // After the source has ended: hands out what the core still holds, then
    // the source's status.
    status_t drain(MediaBuffer** out);
    // Sets the output's range to the PCM the core handed out, stamps it with
    // the time of its first frame (the core's or the input's, as mPcmClock
    // judges) and counts its frames.
    void finishOutput(MediaBuffer* buffer);
    void endDecoder();

    int32_t mNumChannels;
    int32_t mSampleRate;
    int32_t mDecoderInitialized;
    CPvWMA_Decoder* mDecoder;
    tPVWMADecoderExternal* mExternal;
    int64_t mLastInputTimeUs;
    int64_t mNextResyncTimeUs;
    // Whether the core's PCM times or the input times stamp the output.
    tWmaPcmClock mPcmClock;

    status_t mEndStatus;  // the source's closing status, once it has ended
    bool mDrained;        // the core has handed out all it held after the end
};

}  // namespace android
