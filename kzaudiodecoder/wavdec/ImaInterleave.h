#pragma once

#include <cstdint>

namespace android {

// Turns the channels an IMA block decodes to into frames, in place: channel
// 0's samples at the start of `left` and channel 1's at `right` become
// interleaved frames from the start of `left`. A mono stream passes its one
// channel as both, which doubles each sample into a frame. `right` is either
// `left` or lies beyond the 2 x frames samples written. Picks the
// processor's vector form where there is one; the result equals the scalar
// form's for every input.
void imaInterleaveInPlace(int16_t* left, const int16_t* right, int32_t frames);

// The same, one group of samples at a time: the reference the vector forms
// match.
void imaInterleaveInPlaceScalar(int16_t* left, const int16_t* right, int32_t frames);

}  // namespace android
