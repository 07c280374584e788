/*
 * Drives one decoder from start to stop and collects how that went in a single outcome. The read
 * loop hands each buffer to take(), which places it on the timeline, cuts it to the presentation
 * window, then to -t, and passes what is left to the writer. The frame counters and the expected
 * next position carry over from buffer to buffer and start afresh when the output format changes.
 */
#include "DecodeRun.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "Interruption.h"
#include "OwnOutput.h"
#include "TrackTime.h"

namespace kzdecode {

using android::MediaBuffer;
using android::MediaSource;
using android::MetaData;
using android::sp;
using android::status_t;

namespace {

// Without metadata both fields stay 0, and take() then handles buffers as plain bytes, with
// neither cut nor limit applied.
OutputFormat formatOf(MediaSource* decoder) {
    OutputFormat format;
    sp<MetaData> meta = decoder->getFormat();
    if (meta != nullptr) {
        meta->findInt32(android::kKeySampleRate, &format.sampleRate);
        meta->findInt32(android::kKeyChannelCount, &format.channels);
    }
    return format;
}

// Where the progress bar ends: the track's end, or sooner where -t stops.
int64_t progressEndUs(const CommandLine& line, int64_t durationUs) {
    if (!line.limit) return durationUs;
    // With a seek to 10 s and -t 5 the bar ends at 15 s, or at 12 s when the track lasts 12 s; a
    // duration of 0 or less leaves the 15 s.
    const int64_t endUs = llround(((line.seek ? line.seekSeconds : 0) + line.limitSeconds) * 1e6);
    return durationUs > 0 && durationUs < endUs ? durationUs : endUs;
}

}  // namespace

DecodeRun::DecodeRun(const CommandLine& line, const sp<MediaSource>& decoder, PcmWriter* writer,
                     const PresentationCut& cut, int64_t durationUs, bool durationEstimated)
    : mLine(line),
      mDecoder(decoder),
      mWriter(writer),
      mCut(cut),
      mProgress(!line.quiet, progressEndUs(line, durationUs), durationEstimated),
      mStarted(false),
      mLimitUsedSeconds(0),
      mFormatFrames(0),
      mLimitReached(false),
      mNextPosition(INT64_MIN) {}

// After a completed run() this does nothing, as mStarted is already false.
DecodeRun::~DecodeRun() { stopDecoder(); }

RunOutcome DecodeRun::run() {
    const status_t started = mDecoder->start();
    if (started != android::OK) {
        // mStarted is still false here, so the destructor will not stop a decoder that never
        // started.
        mOutcome.end = RunOutcome::End::kStartFailed;
        mOutcome.status = started;
        return mOutcome;
    }
    mStarted = true;
    mOutcome.format = formatOf(mDecoder.get());
    // The writer learns the format before readAll() can append anything to it.
    if (mWriter) mWriter->setFormat(mOutcome.format.sampleRate, mOutcome.format.channels);
    readAll();
    mProgress.finish();
    stopDecoder();
    fflush(ownOutput());
    return mOutcome;
}

const MediaSource::ReadOptions* DecodeRun::seekOptions(MediaSource::ReadOptions* seek) const {
    if (!mCut.seeks) return nullptr;
    seek->setSeekTo(mCut.seekUs);
    return seek;
}

void DecodeRun::readAll() {
    MediaSource::ReadOptions seek;
    // `options` may point into `seek` across iterations, so both live outside the loop.
    const MediaSource::ReadOptions* options = seekOptions(&seek);
    for (;;) {
        if (stoppedBySignal()) return;
        MediaBuffer* buffer = nullptr;
        const status_t err = mDecoder->read(&buffer, options);
        // One read carries the seek; leaving the options set would send the decoder back to the
        // same point on every read.
        options = nullptr;
        if (err == android::OK) {
            if (mCut.awaitsFirstAudio && seeksFromFirstAudio(buffer)) {
                options = seekOptions(&seek);
                continue;
            }
            if (!take(buffer)) return;
            continue;
        }
        if (mLine.trace) fprintf(ownOutput(), "%d -1 0\n", err);
        // A read that a stop broke off ends the track early: the signal's
        // doing, not the stream's.
        if (stoppedBySignal()) return;
        if (err == android::INFO_FORMAT_CHANGED) {
            if (!formatChanged()) return;
            continue;
        }
        // The end of the stream needs no assignment, kEndOfStream being the outcome's default.
        if (err != android::ERROR_END_OF_STREAM) {
            mOutcome.end = RunOutcome::End::kReadFailed;
            mOutcome.status = err;
        }
        return;
    }
}

bool DecodeRun::seeksFromFirstAudio(MediaBuffer* buffer) {
    // A decoder hands out empty buffers for the frames it keeps back.
    if (buffer->range_length() == 0) return false;
    int64_t timeUs = -1;
    const bool timed = buffer->meta_data()->findInt64(android::kKeyTime, &timeUs);
    // At a rate of 48000 a stamp of 21333 us gives frame 1024. placeCut() also clears
    // awaitsFirstAudio, so later buffers skip this function. When no seek follows, the buffer
    // stays unreleased for take() to use.
    placeCut(&mCut, timed ? llround(static_cast<double>(timeUs) * mCut.rate / 1e6) : 0);
    if (!mCut.seeks) return false;
    // The first audio told where the window starts; the decode proper, and
    // what --trace shows of it, begins at the seek, which decodes the
    // point's history anew.
    buffer->release();
    // Empty buffers handed out earlier went through take() and left a position behind, which must
    // not carry over the seek.
    mNextPosition = INT64_MIN;
    return true;
}

// Example: -t 0.5 at 44100 Hz stereo asks for 22050 frames. With 21504 handed on, 546 remain, so a
// buffer of 4096 bytes (1024 frames) is cut to 2184 bytes and the limit is reached. A buffer that
// fills the limit exactly reaches it too, which spares a further read.
size_t DecodeRun::withinLimit(size_t bytes) {
    const OutputFormat& format = mOutcome.format;
    if (!mLine.limit || format.channels <= 0 || format.sampleRate <= 0) return bytes;
    const size_t frameBytes = 2 * static_cast<size_t>(format.channels);
    // At least one frame: a limit that rounds to none would read as a
    // track that yields no audio.
    const int64_t asked = llround((mLine.limitSeconds - mLimitUsedSeconds) * format.sampleRate);
    const int64_t allowed = (asked > 0 || mOutcome.frames > 0 ? asked : 1) - mFormatFrames;
    if (allowed > 0 && bytes / frameBytes < static_cast<uint64_t>(allowed)) return bytes;
    mLimitReached = true;
    return allowed > 0 ? static_cast<size_t>(allowed) * frameBytes : 0;
}

int64_t DecodeRun::positionOf(int64_t timeUs, int64_t frames) {
    const int32_t rate = mOutcome.format.sampleRate;
    int64_t position = mNextPosition;
    if (timeUs != kzhost::kNoTime) {
        const int64_t stamped = llround(static_cast<double>(timeUs) * rate / 1e6);
        // Stamps round (to the microsecond, or to an ASF packet's
        // millisecond): one within 2 ms of where the previous buffer ended
        // continues it, so that the frames are counted rather than re-read
        // from rounded times.
        const int64_t slack = rate / 500 + 1;
        // At 44100 Hz the slack is 89 frames: with 1024 expected, a stamp that comes to 1014 still
        // continues at 1024, while one at 1200 is taken as a real gap.
        if (mNextPosition == INT64_MIN || llabs(stamped - mNextPosition) > slack) {
            position = stamped;
        }
    }
    if (position == INT64_MIN) position = 0;
    // The position advances by the whole buffer, including frames the cut drops, because the
    // timeline runs on through them.
    mNextPosition = position + frames;
    return position;
}

bool DecodeRun::take(MediaBuffer* buffer) {
    const size_t handed = buffer->range_length();
    int64_t timeUs = -1;
    const bool timed = buffer->meta_data()->findInt64(android::kKeyTime, &timeUs);
    if (mLine.trace) fprintf(ownOutput(), "0 %" PRId64 " %zu\n", timeUs, handed);
    const OutputFormat& format = mOutcome.format;
    const bool known = format.channels > 0 && format.sampleRate > 0;
    const size_t frameBytes = known ? 2 * static_cast<size_t>(format.channels) : 1;
    FrameSpan span = {0, static_cast<int64_t>(handed / frameBytes), false};
    if (known) {
        const int64_t position = positionOf(timed ? timeUs : kzhost::kNoTime, span.keep);
        // A stereo buffer of 1024 frames at position 1024, under a cut that starts at 1500, gets a
        // skip of 476 frames, or 1904 bytes.
        span = cutSpan(mCut, format.sampleRate, position, span.keep);
        // Past the presentation's end nothing more is written.
        if (span.last) mLimitReached = true;
    }
    const size_t offset = known ? static_cast<size_t>(span.skip) * frameBytes : 0;
    // The limit applies after the cut, so skipped frames use up none of -t.
    const size_t bytes =
        withinLimit(known ? static_cast<size_t>(span.keep - span.skip) * frameBytes : handed);
    bool ok = true;
    if (mWriter && bytes > 0) {
        ok = mWriter->append(
            static_cast<const uint8_t*>(buffer->data()) + buffer->range_offset() + offset, bytes,
            &mOutcome.error);
    }
    // The writer reads straight from the buffer's memory, so the release waits until append() has
    // returned.
    buffer->release();
    if (known) {
        const int64_t frames = static_cast<int64_t>(bytes / frameBytes);
        mOutcome.frames += frames;
        mFormatFrames += frames;
        // The stamp belongs to the buffer's first frame, so the skipped frames count towards where
        // the audio ends.
        const int64_t endUs = timeUs + (span.skip + frames) * 1000000 / format.sampleRate;
        if (frames > 0 && timed && endUs > mOutcome.audioEndUs) mOutcome.audioEndUs = endUs;
    }
    mProgress.update(timeUs);
    mOutcome.cutShort = mLimitReached;
    if (ok) return !mLimitReached;
    // A write that fails because the reader of a pipe went away, or that a
    // signal broke off, is the signal's doing.
    if (!stoppedBySignal()) mOutcome.end = RunOutcome::End::kOutputFailed;
    return false;
}

// A pending signal replaces whatever end was recorded before.
bool DecodeRun::stoppedBySignal() {
    const int signal = pendingInterruption();
    if (signal == 0) return false;
    mOutcome.end = RunOutcome::End::kInterrupted;
    mOutcome.signal = signal;
    return true;
}

bool DecodeRun::formatChanged() {
    const OutputFormat next = formatOf(mDecoder.get());
    const OutputFormat& current = mOutcome.format;
    const bool differs = next.sampleRate != current.sampleRate || next.channels != current.channels;
    // A new format is refused only once audio is in the output; before that, or without a writer,
    // the run goes on with it.
    if (differs && mWriter && mWriter->dataBytes() > 0) {
        char text[200];
        snprintf(text, sizeof(text),
                 "the output format changed from %d Hz %d ch to %d Hz %d ch after audio was "
                 "written; one WAV file cannot hold both",
                 current.sampleRate, current.channels, next.sampleRate, next.channels);
        mOutcome.error = text;
        mOutcome.end = RunOutcome::End::kOutputFailed;
        return false;
    }
    if (current.sampleRate > 0) {
        // `current` refers to mOutcome.format, so this must precede the assignment below. 44100
        // frames at 44100 Hz become 1 s, and -t 3 then leaves 96000 frames at 48000 Hz.
        mLimitUsedSeconds += static_cast<double>(mFormatFrames) / current.sampleRate;
    }
    mFormatFrames = 0;
    // The old position was counted at the old rate, so the next stamp is taken as it stands.
    mNextPosition = INT64_MIN;
    mOutcome.format = next;
    if (mWriter) mWriter->setFormat(next.sampleRate, next.channels);
    return true;
}

void DecodeRun::stopDecoder() {
    if (!mStarted) return;
    mStarted = false;
    mDecoder->stop();
}

}  // namespace kzdecode
