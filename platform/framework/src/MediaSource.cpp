/*
 * Keeps an optional seek request for a read, and supplies the base answers of a source, which
 * refuse pausing and caller-provided buffers with ERROR_UNSUPPORTED.
 */
#include "framework/MediaSource.h"

namespace android {

MediaSource::ReadOptions::ReadOptions() { reset(); }

void MediaSource::ReadOptions::reset() {
    mSeeking = false;
    mSeekTimeUs = 0;
    mSeekMode = SEEK_CLOSEST_SYNC;
}

void MediaSource::ReadOptions::setSeekTo(int64_t timeUs, SeekMode mode) {
    mSeeking = true;
    mSeekTimeUs = timeUs;
    mSeekMode = mode;
}

void MediaSource::ReadOptions::clearSeekTo() {
    mSeeking = false;
    mSeekTimeUs = 0;
    mSeekMode = SEEK_CLOSEST_SYNC;
}

// The result tells whether a seek is pending. timeUs is written either way, 0 when none is set,
// and must not be null; mode may be.
bool MediaSource::ReadOptions::getSeekTo(int64_t* timeUs, SeekMode* mode) const {
    *timeUs = mSeekTimeUs;
    if (mode) *mode = mSeekMode;
    return mSeeking;
}

MediaSource::MediaSource() = default;

MediaSource::~MediaSource() = default;

status_t MediaSource::pause() { return ERROR_UNSUPPORTED; }

status_t MediaSource::setBuffers(const std::vector<MediaBuffer*>&) { return ERROR_UNSUPPORTED; }

}  // namespace android
