/*
 * Translates between ext and the stream layer's create, decode, pull, reset and close operations.
 * wma_decoder_init must succeed first, since it fills the handle and sets the frameSamples that
 * limits each pull. wma_decoder_dec then loops over decode and pull until PCM appears, the input
 * runs out or a step stops it.
 */
#include "wmadec/WmaDecoderGlue.h"

#include <cstdio>

namespace {

// Samples per channel of one WMA frame, by sample rate.
struct FrameLength {
    uint32_t fromRate;
    uint32_t samples;
};

// A new row belongs in descending rate order, with the 0 Hz row kept last so the search stays
// inside the table.
const FrameLength kFrameLengths[] = {
    {32000, 2048},
    {22050, 1024},
    {0, 512},
};

// The last row, from 0 Hz, ends the search.
uint32_t frameSamplesFor(uint32_t sampleRate) {
    // For 44100 Hz the first row matches at once; 11025 Hz passes two rows and gets 512.
    const FrameLength* row = kFrameLengths;
    while (sampleRate < row->fromRate) ++row;
    return row->samples;
}

}  // namespace

uint32_t wma_decoder_init(tWMAFileHdrStateInternal** handle, tPVWMADecoderExternal* ext) {
    const uint32_t created = WMAFileDecodeCreate(handle);
    if (created != kWmaFileOk) {
        fprintf(stderr, "** Cannot create the WMA decoder.\n");
        return created;
    }

    PCMFormat pcm{};
    const int32_t status = WMAFileDecodeInitEx(*handle, &pcm, ext);

    ext->numChannels = (*handle)->nChannels;
    ext->sampleRate = (*handle)->nSamplesPerSec;
    ext->blockAlignTooLarge = 0;
    ext->frameSamples = frameSamplesFor(ext->sampleRate);

    if (status != 0) fprintf(stderr, "** Cannot initialize the WMA decoder.\n");
    return static_cast<uint32_t>(status);
}

uint32_t wma_decoder_dec(tWMAFileHdrStateInternal** handle, tPVWMADecoderExternal* ext) {
    const uint32_t frameSamples = ext->frameSamples;
    // Cleared before the first step, so a call that ends without PCM leaves no count or time mark
    // from the previous one.
    ext->samplesDecoded = 0;
    ext->pcmTimed = 0;
    for (;;) {
        const uint32_t step = WMAFileDecodeData(*handle, ext);
        // A finished core is told apart from a failure here, and neither case pulls PCM.
        if (step != kWmaFileOk) return step == kWmaFileCoreDone ? kWmaDecCoreDone : kWmaDecFailed;

        const uint32_t pulled = WMAFileGetPCM(*handle, ext->outputBuffer, frameSamples);
        ext->samplesDecoded += pulled;
        if (pulled != 0) {
            const int64_t ticks = (*handle)->pcmTimeStamp;
            ext->pcmTimed = ticks != kWmaNoTime ? 1 : 0;
            ext->pcmTimeUs = ticks / 10;  // 100 ns ticks
            return kWmaDecGoOn;
        }
        // Input left to stage, or a core that can still decode: go on.
        if (ext->inputLength != 0) continue;
        // Ending here on empty input alone would leave behind audio the core can still decode
        // without more data.
        if ((*handle)->audecState != kAudecStateInput) continue;
        return kWmaDecGoOn;
    }
}

uint32_t wma_decoder_reset(tWMAFileHdrStateInternal** handle) { return WMAFileReset(*handle); }

uint32_t wma_decoder_close(tWMAFileHdrStateInternal** handle) { return WMAFileDecodeClose(handle); }
