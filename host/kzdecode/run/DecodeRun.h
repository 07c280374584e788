#pragma once

#include <cstdint>
#include <string>

#include "CommandLine.h"
#include "PcmWriter.h"
#include "PresentationCut.h"
#include "Progress.h"
#include "framework/MediaSource.h"

namespace kzdecode {

struct OutputFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

// How a decoder's run from start to stop ended, and what it produced.
struct RunOutcome {
    enum class End {
        kEndOfStream,   // the decoder reported the end of the stream
        kStartFailed,   // start returned `status`
        kReadFailed,    // a read returned `status`
        kOutputFailed,  // the output could not take the audio: `error`
        kInterrupted,   // `signal` asked kzdecode to stop
    };
    End end = End::kEndOfStream;
    android::status_t status = android::OK;
    int signal = 0;
    std::string error;
    int64_t frames = 0;  // written
    // The run stopped where the output was to end (-t, the presentation's
    // end) rather than at the end of the stream.
    bool cutShort = false;
    // Where the latest written audio ends on the track's timeline, in
    // microseconds; INT64_MIN while none came out.
    int64_t audioEndUs = INT64_MIN;
    OutputFormat format;
};

// The decoder's life from start to stop, driven as the framework drives
// it: one start, a seek on the first read only, every buffer released
// before the next read, the format asked again after -1012. The PCM within
// `cut` goes to `writer` when there is one, each buffer placed on the
// timeline by its time stamp; stderr is left to the caller.
class DecodeRun {
public:
    DecodeRun(const CommandLine& line, const android::sp<android::MediaSource>& decoder,
              PcmWriter* writer, const PresentationCut& cut, int64_t durationUs,
              bool durationEstimated);
    ~DecodeRun();

    RunOutcome run();

private:
    DecodeRun(const DecodeRun&) = delete;
    DecodeRun& operator=(const DecodeRun&) = delete;

    // Reads until the stream ends or something stops it.
    void readAll();
    // The options of the read that seeks as the cut asks, if it does.
    const android::MediaSource::ReadOptions* seekOptions(
        android::MediaSource::ReadOptions* seek) const;
    // Places a cut that awaits the first audio at `buffer`'s time, if it
    // holds audio; true, with the buffer released, when the track is then
    // to seek.
    bool seeksFromFirstAudio(android::MediaBuffer* buffer);
    bool take(android::MediaBuffer* buffer);
    bool formatChanged();
    // True, with the outcome set, when a signal asked kzdecode to stop.
    bool stoppedBySignal();
    void stopDecoder();
    // The bytes of a buffer of `bytes` that -t lets through; sets
    // mLimitReached when they are the last.
    size_t withinLimit(size_t bytes);
    // Where a buffer of `frames` frames stamped `timeUs` starts on the
    // timeline, at the current output rate.
    int64_t positionOf(int64_t timeUs, int64_t frames);

    const CommandLine& mLine;
    android::sp<android::MediaSource> mDecoder;
    PcmWriter* mWriter;
    PresentationCut mCut;
    Progress mProgress;
    bool mStarted;
    RunOutcome mOutcome;
    // Under -t: the seconds handed on at earlier output formats, the frames
    // at the current one, and whether the limit was reached.
    double mLimitUsedSeconds;
    int64_t mFormatFrames;
    bool mLimitReached;
    // Where the next buffer starts if it follows the last one without a
    // gap; INT64_MIN before the first at the current format.
    int64_t mNextPosition;
};

}  // namespace kzdecode
