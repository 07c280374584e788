#include "PcmConvert.h"

#include <math.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline int16_t floatToS16(float value) {
    const float scaled = value * 32768.0f;
    // Clipping before rounding gives the same result as rounding first and
    // clipping after, and keeps the rounding within range.
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    if (!(scaled == scaled)) return 0;  // NaN
    return static_cast<int16_t>(lrintf(scaled));
}

void convertScalar(const float* const* planes, int channels, uint32_t first, uint32_t count,
                   int16_t* out) {
    for (int ch = 0; ch < channels; ++ch) {
        const float* in = planes[ch] + first;
        int16_t* dst = out + ch;
        for (uint32_t i = 0; i < count; ++i) dst[i * channels] = floatToS16(in[i]);
    }
}

#if defined(__SSE2__)
// Four samples at a time: NaN becomes 0, then the same clipping and the
// rounding to nearest with ties to even of the default rounding mode.
inline __m128i toInt32(const float* in) {
    __m128 scaled = _mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(32768.0f));
    scaled = _mm_and_ps(scaled, _mm_cmpord_ps(scaled, scaled));
    scaled = _mm_max_ps(_mm_min_ps(scaled, _mm_set1_ps(32767.0f)), _mm_set1_ps(-32768.0f));
    return _mm_cvtps_epi32(scaled);
}

// The common case, stereo, eight output samples per step.
uint32_t convertStereoVector(const float* left, const float* right, uint32_t count, int16_t* out) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i l = toInt32(left + i);
        const __m128i r = toInt32(right + i);
        const __m128i pairs = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), pairs);
    }
    return i;
}
#endif

}  // namespace

void convertPlanarFloatToS16(const float* const* planes, int channels, uint32_t first,
                             uint32_t count, int16_t* out) {
#if defined(__SSE2__)
    if (channels == 2) {
        const uint32_t done = convertStereoVector(planes[0] + first, planes[1] + first, count, out);
        first += done;
        count -= done;
        out += 2 * done;
    }
#endif
    convertScalar(planes, channels, first, count, out);
}
