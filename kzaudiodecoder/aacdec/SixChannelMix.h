#pragma once

#include <cstdint>

namespace android {

// Mixes the front centre into the front pair at half level, in place:
// left = (centre >> 1) + (left >> 1), right likewise, with arithmetic shifts
// of 16-bit samples, so the sum cannot leave the 16-bit range.
inline void sixChannelMixCentre(const int16_t* centre, int16_t* left, int16_t* right,
                                int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t halfCentre = centre[i] >> 1;
        left[i] = static_cast<int16_t>(halfCentre + (left[i] >> 1));
        right[i] = static_cast<int16_t>(halfCentre + (right[i] >> 1));
    }
}

}  // namespace android
