#include "TrackTap.h"

namespace kzdecode {

using android::MediaBuffer;
using android::MetaData;
using android::sp;
using android::status_t;

namespace {

constexpr size_t kLeadingBytesKept = 64;
// Leading buffers (a description, a header) come before the first payload:
// a handful of reads finds a payload when there is one.
constexpr int kReadsToFindAudio = 4;

bool isTimedPayload(const MediaBuffer& buffer) {
    int64_t timeUs;
    return buffer.range_length() > 0 && buffer.meta_data()->findInt64(android::kKeyTime, &timeUs);
}

}  // namespace

TrackTap::TrackTap(const sp<kzhost::TrackExtractor>& track)
    : mTrack(track), mFirstSeen(false), mEnded(false), mPayloadBuffers(0), mFilledBuffers(0) {}

status_t TrackTap::start(MetaData* params) { return mTrack->start(params); }

status_t TrackTap::stop() { return mTrack->stop(); }

sp<MetaData> TrackTap::getFormat() { return mTrack->getFormat(); }

status_t TrackTap::read(MediaBuffer** out, const ReadOptions* options) {
    const status_t err = mTrack->read(out, options);
    if (err == android::OK && *out != nullptr) observe(**out);
    if (err == android::ERROR_END_OF_STREAM) mEnded = true;
    return err;
}

void TrackTap::observe(const MediaBuffer& buffer) {
    if (!mFirstSeen) {
        mFirstSeen = true;
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer.data()) + buffer.range_offset();
        const size_t kept =
            buffer.range_length() < kLeadingBytesKept ? buffer.range_length() : kLeadingBytesKept;
        mLeading.assign(bytes, bytes + kept);
    }
    if (buffer.range_length() > 0) ++mFilledBuffers;
    if (isTimedPayload(buffer)) ++mPayloadBuffers;
}

// A payload carries a time; so does none of the leading buffers. A track
// whose payloads the host could not time still holds audio when more than
// its one leading buffer came.
bool TrackTap::holdsAudio() {
    if (mPayloadBuffers > 0 || mFilledBuffers > 1) return true;
    for (int i = 0; i < kReadsToFindAudio; ++i) {
        MediaBuffer* buffer = nullptr;
        if (mTrack->read(&buffer, nullptr) != android::OK || buffer == nullptr) return false;
        observe(*buffer);
        buffer->release();
        if (mPayloadBuffers > 0 || mFilledBuffers > 1) return true;
    }
    return false;
}

}  // namespace kzdecode
