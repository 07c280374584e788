/*
 * Converts two float planes to interleaved 16-bit pairs, eight pairs at a time where a vector form
 * is built in. The vector loop returns how many pairs it finished and the scalar loop takes the
 * rest, so both must give identical samples.
 */
#include "pcmconvert/FloatPairsToS16.h"

#include "FloatSampleRule.h"
#include "KzInstructionSet.h"

using pcmconvert::floatSampleToS16;

void pcmFloatPairsToS16Scalar(const float* left, const float* right, int16_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        out[2 * i] = floatSampleToS16(left[i]);
        out[2 * i + 1] = floatSampleToS16(right[i]);
    }
}

namespace {

#if defined(KZ_SIMD_SSE2)
int32_t floatPairsToS16Sse2(const float* left, const float* right, int16_t* out, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i l = pcmconvert::floatEightToS16QuickSse2(left + i);
        __m128i r = pcmconvert::floatEightToS16QuickSse2(right + i);
        // The lane-wise minimum holds -32768 where either side does.
        if (pcmconvert::needsFullRuleSse2(_mm_min_epi16(l, r))) {
            // Both sides are redone from the floats, because the quick lanes no longer tell a true
            // -32768 from a NaN or an overflow. An input of 65536.0 scales to 2^31, reads -32768
            // the quick way and becomes 32767 here.
            l = pcmconvert::floatEightToS16Sse2(left + i);
            r = pcmconvert::floatEightToS16Sse2(right + i);
        }
        __m128i* pairs = reinterpret_cast<__m128i*>(out + 2 * i);
        // The low unpack gives l0 r0 to l3 r3, the high one l4 r4 to l7 r7.
        _mm_storeu_si128(pairs, _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128(pairs + 1, _mm_unpackhi_epi16(l, r));
    }
    return i;
}
#endif

#if defined(KZ_SIMD_NEON)
int32_t floatPairsToS16Neon(const float* left, const float* right, int16_t* out, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const int16x8x2_t pairs = {{pcmconvert::floatEightToS16Neon(left + i),
                                    pcmconvert::floatEightToS16Neon(right + i)}};
        vst2q_s16(out + 2 * i, pairs);
    }
    return i;
}
#endif

}  // namespace

void pcmFloatPairsToS16(const float* left, const float* right, int16_t* out, int32_t count) {
#if defined(KZ_SIMD_SSE2)
    const int32_t done = floatPairsToS16Sse2(left, right, out, count);
#elif defined(KZ_SIMD_NEON)
    const int32_t done = floatPairsToS16Neon(left, right, out, count);
#else
    const int32_t done = 0;
#endif
    // out advances by two samples per finished pair. With count 19 the vector loop does 16, and
    // the last 3 pairs start at out[32].
    pcmFloatPairsToS16Scalar(left + done, right + done, out + 2 * done, count - done);
}
