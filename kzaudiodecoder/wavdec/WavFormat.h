#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/Errors.h"
#include "wavdec/WavInfo.h"

namespace android {

// One payload format of the WAV decoder, chosen by the description's format
// tag: it owns the work records its decoding needs and turns one chunk of
// input into interleaved 16-bit PCM.
class WavFormat {
public:
    virtual ~WavFormat() = default;

    // Prepares decoding of the description and sets the input bytes of one
    // chunk, one read's input. A format whose output channel count is not
    // the stream's writes its own into `info`. OK, or UNKNOWN_ERROR for a
    // description it cannot decode.
    virtual status_t configure(WavInfo* info, uint32_t* chunkSize) = 0;
    // Largest output of one chunk, in bytes.
    virtual size_t maxOutputBytes() const = 0;
    // Converts `length` bytes of input (a whole chunk, or the shorter rest
    // at the end of the stream) into `out`; returns the output bytes.
    virtual size_t convert(const uint8_t* chunk, size_t length, uint8_t* out) = 0;
    // Forgets what earlier chunks left behind, for a seek.
    virtual void reset() {}
};

// A new format object for the tag, or null when no format has that tag (or
// the object cannot be allocated).
std::unique_ptr<WavFormat> makeWavFormat(uint16_t formatTag);

}  // namespace android
