#pragma once

// Full-scale float samples to signed 16-bit samples, one plane to one plane.
// Each sample is scaled by 32768; NaN gives 0; the result is clipped to
// [-32768, 32767] and rounded to nearest, ties to even.

#include <cstdint>

void pcmFloatToS16(const float* in, int16_t* out, int32_t count);

// The same one sample at a time; the vector forms match it bit for bit.
void pcmFloatToS16Scalar(const float* in, int16_t* out, int32_t count);
