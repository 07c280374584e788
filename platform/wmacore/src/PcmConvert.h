#pragma once

// Conversion of the codec's planar float output to interleaved 16-bit PCM.

#include <stdint.h>

// Writes `count` frames of `channels` interleaved samples to out, taking
// sample `first` onwards of each plane. Each value is scaled by 32768,
// rounded to nearest with ties to even and clipped to the 16-bit range, the
// same arithmetic as the common resampler's float to 16-bit conversion, so
// the PCM matches a decode that goes through it.
void convertPlanarFloatToS16(const float* const* planes, int channels, uint32_t first,
                             uint32_t count, int16_t* out);
