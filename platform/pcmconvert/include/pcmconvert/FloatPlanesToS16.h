#pragma once

// Full-scale float planes to interleaved signed 16-bit frames with the rule
// of pcmFloatToS16: `count` frames of `channels` samples, taken from sample
// `first` onwards of each plane. Nothing is written for a channel count
// below 1.

#include <cstdint>

void pcmFloatPlanesToS16(const float* const* planes, int32_t channels, uint32_t first,
                         uint32_t count, int16_t* out);

// The same one sample at a time; the vector paths match it bit for bit.
void pcmFloatPlanesToS16Scalar(const float* const* planes, int32_t channels, uint32_t first,
                               uint32_t count, int16_t* out);
