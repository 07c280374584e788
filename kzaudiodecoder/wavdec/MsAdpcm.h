#pragma once

#include <cstdint>

#include "wavdec/AdpcmWorkRecord.h"

namespace android {

// Microsoft ADPCM decoder state: the counts of the stream and the two
// buffers one block is decoded through.
struct MSADPCM_PRIVATE {
    int32_t channels;
    int32_t blockAlign;
    int32_t samplesPerBlock;  // per channel, the two header samples included
    int32_t blockCount;       // blocks dataLength allows, rounded up
    int32_t dataLength;
    int32_t blocksDecoded;  // since initialisation or the last reset
    int16_t* samples;       // channels x samplesPerBlock, interleaved
    uint8_t* block;         // blockAlign bytes, filled by the caller
};

// Frames a block of `bytes` bytes holds: the two header samples of each
// channel and one sample per code. 0 for a block shorter than its header
// or a channel count other than 1 or 2.
int omx_msadpcm_block_frames(int channels, int bytes);

// Clears the state, takes the counts from pcm and allocates both buffers.
// 0, or -1 when a buffer cannot be allocated. Does nothing with a null
// pointer.
int omx_msadpcm_dec_init(tPCM* pcm, MSADPCM_PRIVATE* state);

// Restarts the block budget and takes the counts from pcm again; the
// buffers stay.
void omx_msadpcm_reset(tPCM* pcm, MSADPCM_PRIVATE* state);

// Frees both buffers; the caller frees the state.
void omx_msadpcm_dec_deinit(MSADPCM_PRIVATE* state);

// Decodes `block` into `samples` (channels x samplesPerBlock). A block the
// counts cannot describe, one with a coefficient-pair index outside the
// table, and every block past the budget decode to silence; samples beyond
// what the block holds are silence too. Returns 1.
int omx_msadpcm_decode_block(MSADPCM_PRIVATE* state);

}  // namespace android
