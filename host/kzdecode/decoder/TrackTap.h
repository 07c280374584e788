#pragma once

#include <cstdint>
#include <vector>

#include "TrackExtractor.h"

namespace kzdecode {

// The track as the decoder reads it, passed on unchanged. On the way the tap
// keeps the first bytes of the first buffer, where an in-band description,
// a WMA decoder information record or a WMA Pro header travels, and counts
// the timed buffers that carried bytes: what the host needs to say, in the
// user's terms, what the track held and what the decoder made of it.
class TrackTap : public android::MediaSource {
public:
    explicit TrackTap(const android::sp<kzhost::TrackExtractor>& track);

    android::status_t start(android::MetaData* params = nullptr) override;
    android::status_t stop() override;
    android::sp<android::MetaData> getFormat() override;
    android::status_t read(android::MediaBuffer** out,
                           const ReadOptions* options = nullptr) override;

    // Up to the first 64 bytes of the first buffer read; empty before it.
    const std::vector<uint8_t>& leadingBytes() const { return mLeading; }

    // True when the track holds audio: a timed buffer with bytes passed to
    // the decoder, or, when the decoder read none, the track still yields
    // one. Call after the decoder stopped.
    bool holdsAudio();

    // The timed buffers with bytes of the whole track, once the decoder has
    // read it to its end; -1 before.
    int64_t trackPayloadBuffers() const { return mEnded ? mPayloadBuffers : -1; }

private:
    void observe(const android::MediaBuffer& buffer);

    android::sp<kzhost::TrackExtractor> mTrack;
    std::vector<uint8_t> mLeading;
    bool mFirstSeen;
    bool mEnded;              // the decoder read the track to its end
    int64_t mPayloadBuffers;  // buffers with bytes and a time
    int64_t mFilledBuffers;   // buffers with bytes
};

}  // namespace kzdecode
