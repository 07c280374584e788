#pragma once

#include "wavdec/AdpcmWorkRecord.h"

namespace android {

// Frames one block of `bytes` bytes yields for 4-bit codes: the header
// sample and eight samples per whole group of 4 x channels bytes. Bytes of
// a group that the block cuts short are not decoded. 0 for a block no
// longer than its header or an unsupported channel count.
int omx_ima_adpcm_block_frames(int channels, int bytes);

// Decodes one block at `in` (`len` bytes available) into interleaved stereo
// frames at the start of pcm->pcm0(); returns the frame count, or 0 when the
// block yields nothing.
int OMX_IMAADPCM_DEC(const char* in, int len, tPCM* pcm);

// Walks one block of `blockLen` bytes (of which `len` are available),
// writing channel 0's samples to out0 and channel 1's to out1: the header
// sample, then eight samples per whole 4-byte group. Handles 1 or 2
// channels; any other count writes nothing.
void omx_decode_ima_adpcm(const char* in, long len, short* out0, short* out1, int channels,
                          int blockLen);

// Decodes one 4-bit code against the predictor and moves the step index.
// An index outside the step table yields 0 and stays as it is.
short omx_decode_ima_adpcm_one(char code, int* index, short predictor);

}  // namespace android
