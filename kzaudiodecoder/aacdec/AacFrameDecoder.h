#pragma once

#include <cstddef>
#include <cstdint>

#include "aacengine/AacDecoderExternal.h"

namespace android {

// What one decoding call made of an access unit.
struct tAacFrame {
    // 0, or the status of a frame that is handed out as silence.
    int32_t status;
    // Bytes of PCM (or of silence) at the start of the output buffer.
    size_t outputBytes;
    // How far the frame moves the time base.
    uint32_t samplesPerChannel;
    // The first frame since start: its rate is the output's rate.
    bool setsOutputRate;
};

// Decodes the access units of one configured stream. AACDecoder picks one
// implementation when it configures itself, and never changes it: the
// fixed-point engine (PvFrameDecoder) or FAAD2 (FaadFrameDecoder) for the
// streams the engine refuses.
class AacFrameDecoder {
public:
    virtual ~AacFrameDecoder() = default;

    // Decodes the access unit at the record's input into its output buffer
    // of `capacity` bytes and sets inputUsedBytes to the bytes taken. False:
    // the frame is dropped with the rest of its input, and decoding goes on
    // with the next source buffer.
    virtual bool decodeFrame(tAacDecoderExternal* ext, void* engineState, size_t capacity,
                             tAacFrame* frame) = 0;
};

}  // namespace android
