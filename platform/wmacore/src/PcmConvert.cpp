#include "PcmConvert.h"

#include <math.h>

namespace {

inline int16_t floatToS16(float value) {
    // Clipping first keeps the rounding within range; for finite input the
    // result equals rounding first and clipping after.
    float scaled = value * 32768.0f;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    if (!(scaled == scaled)) return 0;  // NaN
    return static_cast<int16_t>(lrintf(scaled));
}

}  // namespace

void convertPlanarFloatToS16(const float* const* planes, int channels, uint32_t first,
                             uint32_t count, int16_t* out) {
    for (int ch = 0; ch < channels; ++ch) {
        const float* in = planes[ch] + first;
        int16_t* dst = out + ch;
        for (uint32_t i = 0; i < count; ++i) dst[i * channels] = floatToS16(in[i]);
    }
}
