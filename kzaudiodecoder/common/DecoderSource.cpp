/*
 * Runs a decoder's lifecycle around its wrapped source: start resets the time base and allocates
 * output, stop undoes this, and the seek and input-time helpers serve the reads in between. The
 * value takeSeekRequest returns is the one inputTime expects, with -1 for no seek in both. Failed
 * checks report the position held in mSites, not their own.
 */
#include "common/DecoderSource.h"

#include "framework/Check.h"
#include "framework/MediaDefs.h"

// A lifecycle check with the text and site of the decoder that runs it.
#define CHECK_AT_SITE(line, expr)                                                      \
    do {                                                                               \
        if (!(expr)) {                                                                 \
            ::kzcheck::failed(mSites.tag, "!(" #expr ")", mSites.source, line, #expr); \
        }                                                                              \
    } while (0)

namespace android {

DecoderSource::DecoderSource(const sp<MediaSource>& source, const LifecycleCheckSites& sites)
    : mSource(source),
      mStarted(false),
      mBufferGroup(nullptr),
      mInputBuffer(nullptr),
      mAnchorTimeUs(0),
      mNumFramesOutput(0),
      mSites(sites) {}

DecoderSource::~DecoderSource() { releaseInput(); }

status_t DecoderSource::start(MetaData*) {
    CHECK_AT_SITE(mSites.startWhenStarted, !mStarted);

    mAnchorTimeUs = 0;
    mNumFramesOutput = 0;
    size_t outputBytes = 0;
    status_t err = prepareStart(&outputBytes);
    // Nothing is allocated and mSource is untouched at this point, so a failed start needs no stop
    // and may be tried again.
    if (err != OK) return err;

    mBufferGroup = new MediaBufferGroup;
    mBufferGroup->add_buffer(new MediaBuffer(outputBytes));
    mSource->start(nullptr);
    mStarted = true;
    return OK;
}

status_t DecoderSource::stop() {
    CHECK_AT_SITE(mSites.stopWhenStopped, mStarted);
    // The held buffer came from mSource, so it goes back before mSource is stopped.
    releaseInput();
    onStop();
    delete mBufferGroup;
    mBufferGroup = nullptr;
    mSource->stop();
    mStarted = false;
    return OK;
}

sp<MetaData> DecoderSource::getFormat() { return mMeta; }

void DecoderSource::buildOutputFormat(const sp<MetaData>& track, int32_t channels,
                                      int32_t sampleRate) {
    mMeta = new MetaData;
    mMeta->setCString(kKeyMimeType, MEDIA_MIMETYPE_AUDIO_RAW);
    mMeta->setInt32(kKeyChannelCount, channels);
    mMeta->setInt32(kKeySampleRate, sampleRate);
    int64_t durationUs;
    if (track->findInt64(kKeyDuration, &durationUs)) mMeta->setInt64(kKeyDuration, durationUs);
}

int64_t DecoderSource::takeSeekRequest(const ReadOptions* options) {
    int64_t seekTimeUs;
    ReadOptions::SeekMode mode;
    if (options == nullptr || !options->getSeekTo(&seekTimeUs, &mode)) return -1;
    CHECK_AT_SITE(mSites.negativeSeekTime, seekTimeUs >= 0);
    // Only the count restarts here; mAnchorTimeUs keeps its old value until the decoder sets a new
    // base.
    mNumFramesOutput = 0;
    releaseInput();
    return seekTimeUs;
}

bool DecoderSource::inputTime(int64_t seekTimeUs, int64_t* timeUs) const {
    // Needs a held input buffer, as mInputBuffer is dereferenced untested.
    if (mInputBuffer->meta_data()->findInt64(kKeyTime, timeUs)) return true;
    // A seek to 0 is still a seek and requires a time; only a negative value lets an untimed
    // buffer pass.
    CHECK_AT_SITE(mSites.untimedBufferWhileSeeking, seekTimeUs < 0);
    return false;
}

}  // namespace android
