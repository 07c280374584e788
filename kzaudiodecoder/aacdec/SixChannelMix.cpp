#include "aacdec/SixChannelMix.h"

#include "KzInstructionSet.h"

namespace android {

void sixChannelMixCentreScalar(const int16_t* centre, int16_t* left, int16_t* right,
                               int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t halfCentre = centre[i] >> 1;
        left[i] = static_cast<int16_t>(halfCentre + (left[i] >> 1));
        right[i] = static_cast<int16_t>(halfCentre + (right[i] >> 1));
    }
}

namespace {

// Each vector form mixes whole groups of 8 sample pairs and returns how many
// it did; the public entry finishes the rest with the scalar form. Each
// operand is shifted before the add, as in the scalar form: a halving add
// rounds the sum once and differs whenever both operands are odd.
#if defined(KZ_SIMD_SSE2)
int32_t mixVector(const int16_t* centre, int16_t* left, int16_t* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i halfCentre =
            _mm_srai_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + i)), 1);
        __m128i* l = reinterpret_cast<__m128i*>(left + i);
        __m128i* r = reinterpret_cast<__m128i*>(right + i);
        _mm_storeu_si128(l, _mm_add_epi16(halfCentre, _mm_srai_epi16(_mm_loadu_si128(l), 1)));
        _mm_storeu_si128(r, _mm_add_epi16(halfCentre, _mm_srai_epi16(_mm_loadu_si128(r), 1)));
    }
    return i;
}
#elif defined(KZ_SIMD_NEON)
int32_t mixVector(const int16_t* centre, int16_t* left, int16_t* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const int16x8_t halfCentre = vshrq_n_s16(vld1q_s16(centre + i), 1);
        vst1q_s16(left + i, vaddq_s16(halfCentre, vshrq_n_s16(vld1q_s16(left + i), 1)));
        vst1q_s16(right + i, vaddq_s16(halfCentre, vshrq_n_s16(vld1q_s16(right + i), 1)));
    }
    return i;
}
#else
int32_t mixVector(const int16_t*, int16_t*, int16_t*, int32_t) { return 0; }
#endif

}  // namespace

void sixChannelMixCentre(const int16_t* centre, int16_t* left, int16_t* right, int32_t count) {
    const int32_t done = mixVector(centre, left, right, count);
    sixChannelMixCentreScalar(centre + done, left + done, right + done, count - done);
}

}  // namespace android
