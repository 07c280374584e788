#pragma once

#include <cstdint>

#include "common/DecoderSource.h"
#include "wmapro/KzWmaPro.h"

namespace android {

// Decodes a WMA Pro track through the WMA Pro library, which it opens at run
// time: the track's first buffer initialises the library, and every later
// buffer is one payload that becomes one output buffer of at most two
// channels. Each input buffer is a 32-bit little-endian length word and the
// bytes it counts.
class WMAPRODecoder : public DecoderSource {
public:
    explicit WMAPRODecoder(const sp<MediaSource>& source);

    status_t read(MediaBuffer** out, const ReadOptions* options = nullptr) override;

protected:
    ~WMAPRODecoder() override;

private:
    status_t prepareStart(size_t* outputBytes) override;

    // Opens the library and resolves its entry points; false, logged, when
    // either fails.
    bool loadLibrary();
    // Reads the first buffer and initialises the library from its header.
    void initStream(const sp<MetaData>& srcFormat);
    // Drops a first buffer that cannot initialise the library; start then
    // refuses with the reason.
    void refuseFirstBuffer(const char* reason);

    int32_t mNumChannels;
    int32_t mSampleRate;
    void* mLibHandle;
    int32_t mHasVideo;
    int32_t mFirstPos;
    InitWmaProFn mInitWmaPro;
    DecodeWmaProFn mDecodeWmaPro;
    EndWmaProFn mEndWmaPro;
    SetAudioStreamNoFn mSetAudioStreamNo;
    WmaProHandle mWmaProHandle;

    // Why the stream cannot be decoded (library or stream header missing);
    // null when the library was initialised.
    const char* mUnavailable;
};

}  // namespace android
