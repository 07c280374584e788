#pragma once

#include <cstddef>
#include <cstdint>

#include "aacdec/AacFrameDecoder.h"

namespace android {

// FAAD2 decodes the streams the fixed-point engine refuses, in the channel
// count it reports (mono as two channels), up to six. A frame it rejects, or
// one of more than six channels, is handed out as silence. The library is
// driven through its public interface in the one way the decoder needs; its
// handle is opaque here so that callers do not see the library's header.
class FaadFrameDecoder : public AacFrameDecoder {
public:
    // Opens the library; it is closed by the destructor.
    FaadFrameDecoder();
    ~FaadFrameDecoder() override;

    // Initialises the library from an AudioSpecificConfig (null and 0 when
    // the track has none). True when it accepted the stream, with its output
    // rate and channel count.
    bool configure(const uint8_t* config, size_t length, uint32_t* sampleRate, uint32_t* channels);

    bool decodeFrame(tAacDecoderExternal* ext, void* engineState, size_t capacity,
                     tAacFrame* frame) override;

private:
    void* mHandle;

    FaadFrameDecoder(const FaadFrameDecoder&) = delete;
    FaadFrameDecoder& operator=(const FaadFrameDecoder&) = delete;
};

}  // namespace android
