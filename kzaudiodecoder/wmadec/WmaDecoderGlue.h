#pragma once

#include <cstdint>

#include "wmadec/WmaStreamLayer.h"

// Results of wma_decoder_dec.
enum : uint32_t {
    kWmaDecGoOn = 0,      // PCM is out, or the input is used up
    kWmaDecCoreDone = 1,  // the core has nothing more to give
    kWmaDecFailed = 2,
};

// Creates and initialises the stream from the decoder information that ext
// designates, and reports the stream's parameters in ext.
uint32_t wma_decoder_init(tWMAFileHdrStateInternal** handle, tPVWMADecoderExternal* ext);

// Decodes until one pull yields PCM (at most frameSamples samples per
// channel, into outputBuffer) or the input is used up.
uint32_t wma_decoder_dec(tWMAFileHdrStateInternal** handle, tPVWMADecoderExternal* ext);

// Resets the stream for a seek.
uint32_t wma_decoder_reset(tWMAFileHdrStateInternal** handle);

// Closes the stream and empties the handle.
uint32_t wma_decoder_close(tWMAFileHdrStateInternal** handle);
