#pragma once

#include <cstdint>

namespace android {

// Mixes the front centre into the front pair at half level, in place:
// left = (centre >> 1) + (left >> 1), right likewise, with arithmetic shifts
// of 16-bit samples, so the sum cannot leave the 16-bit range. Picks the
// processor's vector form where there is one; the result equals the scalar
// form's for every input. A count of 0 or less mixes nothing.
void sixChannelMixCentre(const int16_t* centre, int16_t* left, int16_t* right, int32_t count);

// The same, one sample pair at a time: the reference the vector forms match.
void sixChannelMixCentreScalar(const int16_t* centre, int16_t* left, int16_t* right, int32_t count);

}  // namespace android
