// The IMA ADPCM block decoder on arbitrary blocks, with the geometry the WAV
// decoder would accept: the stream is cut into blockAlign-byte blocks, the
// last one possibly shorter, each in a buffer of exactly its own size.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "KzAudioDecoderLimits.h"
#include "wavdec/ImaAdpcm.h"

using namespace android;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kzfuzz::FuzzInput in(data, size);
    const uint8_t channels = in.u8();
    const uint16_t bitsPerSample = in.u16();
    const uint16_t blockAlign = in.u16();
    // The WAV decoder refuses what the work record cannot hold.
    if (channels > kAdpcmMostChannels || !imaAdpcmBlockFits(channels, blockAlign)) return 0;

    static tPCM pcm;
    pcm.channels = channels;
    pcm.bitsPerSample = bitsPerSample;
    pcm.dataLength = 0x7fffffff;
    pcm.numChannels = channels;
    pcm.blockAlign = blockAlign;
    // What the decoder sizes its output buffer for.
    const int maxFrames = omx_ima_adpcm_block_frames(channels, blockAlign);

    while (!in.empty()) {
        size_t got;
        const uint8_t* p = in.bytes(blockAlign, &got);
        const std::vector<char> block(p, p + got);
        const int frames = OMX_IMAADPCM_DEC(block.data(), static_cast<int>(got), &pcm);
        if (frames < 0 || frames > maxFrames) abort();
    }
    return 0;
}
