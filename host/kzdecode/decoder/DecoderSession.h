#pragma once

#include <string>

#include "KzAudioDecoder.h"
#include "TrackExtractor.h"
#include "TrackFacts.h"
#include "TrackTap.h"

namespace kzdecode {

// One input's track and the decoder the plugin makes for it, opened the one
// way that a decode, a batch and --info share: construct with what the
// command line chose, open() the input, init() the decoder, then drive it
// (a decode) or only read what its construction decided (--info), and take
// the track's facts as they stand when done.
class DecoderSession {
public:
    // How init() ended; where several hold, the first of these.
    enum class Init {
        kUnfit,         // the named decoder cannot take the track: none asked
        kNoDecoder,     // no plugin to ask, or it returned no decoder
        kKnownFailure,  // a decoder, for a track it is known to fail on
        kReady,         // a decoder, and nothing known to stand in its way
    };

    // How the host reads the input, the stream to take (-1: the first audio
    // track the plugin can decode) and the decoder's name ("": the one the
    // track's codec implies).
    DecoderSession(const kzhost::HostOptions& host, int track, const std::string& decoder)
        : mHost(host), mTrackChoice(track), mNameChoice(decoder) {}

    // Opens `path` and takes its track as chosen; false, with why, when it
    // cannot be read or holds no track kzdecode takes. `contents`, when
    // given, receives what the container holds.
    bool open(const std::string& path, std::string* error, kzhost::Contents* contents = nullptr);

    // Chooses the decoder's name, refuses one that cannot take the track
    // (it would stop the process on it), wraps the track in the tap and asks
    // `factory` for the decoder, never started; `noFactory` says why there
    // is no factory when it is null. With `readFirstBuffer` the track's
    // first buffer is read now unless the decoder's construction read it:
    // what an in-band description says counts without a decode. Then looks
    // up what the decoder is known to fail on.
    Init init(CreateKzAudioDecoderFunc factory, const std::string& noFactory, bool readFirstBuffer);

    kzhost::TrackExtractor& track() { return *mTrack; }
    TrackTap& tap() { return *mTap; }
    const std::string& decoderName() const { return mName; }
    // Null unless init() made one.
    const android::sp<android::MediaSource>& decoder() const { return mDecoder; }
    // The component the decoder names in its format; "" when it names none.
    const std::string& component() const { return mComponent; }

    // Why the decoder cannot take the track, or what it is known to fail
    // on; "" when nothing stands in the way.
    const std::string& refusal() const { return mRefusal; }
    // Why there is no decoder; "" when there is one.
    const std::string& noDecoder() const { return mNoDecoder; }
    // Why the plugin returned no decoder, as a failed run says it: the
    // name not in its table, or not enabled.
    std::string noDecoderExplained() const;

    // What the track and the decoder's format say now: after a decode the
    // decoder's last word, before it what its construction decided.
    TrackFacts facts();

private:
    const kzhost::HostOptions mHost;
    const int mTrackChoice;
    const std::string mNameChoice;
    std::string mPath;
    android::sp<kzhost::TrackExtractor> mTrack;
    android::sp<TrackTap> mTap;
    std::string mName;
    android::sp<android::MediaSource> mDecoder;
    std::string mComponent;
    std::string mRefusal;
    std::string mNoDecoder;
};

}  // namespace kzdecode
