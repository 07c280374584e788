#pragma once

#include <cstdint>

#include "aacdec/AacFrameDecoder.h"

namespace android {

// The fixed-point engine's frames: AAC LC and LTP, with SBR and parametric
// stereo, always as two channels; multichannel streams through the
// six-channel entry, which mixes the front centre into the front pair. A
// frame the engine cannot decode is dropped.
class PvFrameDecoder : public AacFrameDecoder {
public:
    PvFrameDecoder() = default;

    bool decodeFrame(tAacDecoderExternal* ext, void* engineState, size_t capacity,
                     tAacFrame* frame) override;

private:
    // Takes the output length from the first frame and the SBR decision at
    // the second; seeks do not repeat them.
    void countFrame(tAacDecoderExternal* ext, tAacFrame* frame);

    // Frames decoded since start: the decoder configures itself, and so
    // picks a new frame decoder, before every start that follows a stop.
    int64_t mNumDecodedBuffers = 0;
    // 1 or 2: output samples per channel of one frame are frameLength times this.
    int32_t mUpsamplingFactor = 2;
};

}  // namespace android
