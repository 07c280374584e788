// The Microsoft ADPCM block decoder on arbitrary blocks, with the geometry
// the WAV decoder would accept, fed as the decoder feeds it: each block is
// copied into the state's block buffer, a short last block padded with zero
// codes. A flag byte may shrink the data length, so the block budget runs
// out, and reset the state halfway.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzInput.h"
#include "KzAudioDecoderLimits.h"
#include "wavdec/MsAdpcm.h"

using namespace android;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kzfuzz::FuzzInput in(data, size);
    const uint8_t flags = in.u8();
    const uint8_t channels = in.u8();
    const uint16_t blockAlign = in.u16();
    const uint16_t samplesPerBlock = in.u16();
    const uint32_t dataLength = (flags & 1) ? in.u32() & 0x7fffffff : 0x7fffffff;
    // The WAV decoder refuses what the block layout cannot describe.
    if (channels > kAdpcmMostChannels || !msAdpcmBlockFits(channels, blockAlign, samplesPerBlock)) {
        return 0;
    }

    static tPCM pcm;
    pcm.channels = channels;
    pcm.bitsPerSample = 4;
    pcm.dataLength = static_cast<int32_t>(dataLength);
    pcm.numChannels = channels;
    pcm.blockAlign = blockAlign;
    pcm.samplesPerBlock = samplesPerBlock;
    MSADPCM_PRIVATE state;
    if (omx_msadpcm_dec_init(&pcm, &state) != 0) return 0;

    volatile int16_t sink = 0;
    for (int n = 0; !in.empty(); ++n) {
        if ((flags & 2) && n == 2) omx_msadpcm_reset(&pcm, &state);
        size_t got;
        const uint8_t* p = in.bytes(blockAlign, &got);
        memcpy(state.block, p, got);
        memset(state.block + got, 0, blockAlign - got);
        omx_msadpcm_decode_block(&state);
        // Every sample of the block is written: read them all.
        for (int i = 0; i < channels * samplesPerBlock; ++i) sink = sink ^ state.samples[i];
    }
    omx_msadpcm_dec_deinit(&state);
    return 0;
}
