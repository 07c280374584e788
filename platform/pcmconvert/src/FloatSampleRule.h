#pragma once

// The float to 16-bit rule in one place, for one sample and for eight lanes,
// shared by the kernels that convert.
//
// A sample is scaled by 32768; NaN gives 0; the result is clipped to
// [-32768, 32767] and rounded to nearest, ties to even. Clipping before
// rounding gives the same result as rounding first and clipping after.
// Every form rounds in the default rounding mode, nearest with ties to even.

#include <cstdint>

#include "KzInstructionSet.h"

namespace pcmconvert {

constexpr float kFullScale = 32768.0f;

inline int16_t floatSampleToS16(float sample) {
    // Adding and taking away 1.5 * 2^23 leaves a float of magnitude below
    // 2^22 rounded to an integer, ties to even: the clipped value always is.
    const float kRoundingBias = 12582912.0f;
    const float scaled = sample * kFullScale;
    if (scaled != scaled) {
        return 0;
    }
    const float clipped = scaled > 32767.0f ? 32767.0f : (scaled < -32768.0f ? -32768.0f : scaled);
    return static_cast<int16_t>((clipped + kRoundingBias) - kRoundingBias);
}

#if defined(KZ_SIMD_SSE2)
// Four lanes by the rule: NaN lanes become 0 before the clip (min and max
// would pass a NaN through), and the conversion rounds as the rounding mode
// says.
inline __m128i floatFourToS32Sse2(const float* in) {
    const __m128 scaled = _mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(kFullScale));
    const __m128 numbers = _mm_and_ps(scaled, _mm_cmpord_ps(scaled, scaled));
    const __m128 clipped =
        _mm_max_ps(_mm_min_ps(numbers, _mm_set1_ps(32767.0f)), _mm_set1_ps(-32768.0f));
    return _mm_cvtps_epi32(clipped);
}

inline __m128i floatEightToS16Sse2(const float* in) {
    return _mm_packs_epi32(floatFourToS32Sse2(in), floatFourToS32Sse2(in + 4));
}

// Eight lanes the quick way, without the NaN mask and the clip: the
// conversion rounds as the rule does and the saturating narrowing is the
// clip, but the conversion answers NaN and values beyond 32 bits with
// 0x80000000, which narrows to -32768 as a true negative full scale does.
// Lanes without -32768 are therefore exact; a group with one is converted
// again by the rule (see needsFullRuleSse2).
inline __m128i floatEightToS16QuickSse2(const float* in) {
    const __m128 scale = _mm_set1_ps(kFullScale);
    const __m128i low = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(in), scale));
    const __m128i high = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(in + 4), scale));
    return _mm_packs_epi32(low, high);
}

inline bool needsFullRuleSse2(__m128i quickLanes) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(quickLanes, _mm_set1_epi16(-32768))) != 0;
}
#endif

#if defined(KZ_SIMD_NEON)
// The conversion rounds to nearest with ties to even, gives 0 for NaN and
// saturates to 32 bits; the narrowing saturates to 16: together the clip.
inline int16x8_t floatEightToS16Neon(const float* in) {
    const int32x4_t low = vcvtnq_s32_f32(vmulq_n_f32(vld1q_f32(in), kFullScale));
    const int32x4_t high = vcvtnq_s32_f32(vmulq_n_f32(vld1q_f32(in + 4), kFullScale));
    return vqmovn_high_s32(vqmovn_s32(low), high);
}
#endif

}  // namespace pcmconvert
