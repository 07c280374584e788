#pragma once

// Two planes of signed 16-bit samples to interleaved pairs, left first.
// left and right may be the same plane (mono doubled).

#include <cstdint>

void pcmInterleaveS16Pairs(const int16_t* left, const int16_t* right, int16_t* out, int32_t count);

// The same one pair at a time; the vector forms match it bit for bit.
void pcmInterleaveS16PairsScalar(const int16_t* left, const int16_t* right, int16_t* out,
                                 int32_t count);
