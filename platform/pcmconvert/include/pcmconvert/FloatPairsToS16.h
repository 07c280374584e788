#pragma once

// Two full-scale float planes to interleaved signed 16-bit pairs, left first,
// converted and interleaved in one pass with the rule of pcmFloatToS16.
// left and right may be the same plane (mono doubled).

#include <cstdint>

void pcmFloatPairsToS16(const float* left, const float* right, int16_t* out, int32_t count);

// The same one pair at a time; the vector forms match it bit for bit.
void pcmFloatPairsToS16Scalar(const float* left, const float* right, int16_t* out, int32_t count);
