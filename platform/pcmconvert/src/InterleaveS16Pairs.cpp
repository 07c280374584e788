/*
 * Weaves two 16-bit planes into left-right pairs without changing a sample value, so the vector
 * loops need no range or NaN handling. They stop at the last whole group of eight and the scalar
 * loop writes the remaining pairs.
 */
#include "pcmconvert/InterleaveS16Pairs.h"

#include "KzInstructionSet.h"

void pcmInterleaveS16PairsScalar(const int16_t* left, const int16_t* right, int16_t* out,
                                 int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // out must hold 2 * count samples and not overlap the inputs: were it the same memory as
        // left, out[1] would overwrite left[1] before it is read.
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

namespace {

#if defined(KZ_SIMD_SSE2)
int32_t interleaveS16PairsSse2(const int16_t* left, const int16_t* right, int16_t* out,
                               int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // Unaligned loads and stores are used, so the planes and out need no 16-byte alignment.
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
        __m128i* pairs = reinterpret_cast<__m128i*>(out + 2 * i);
        _mm_storeu_si128(pairs, _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128(pairs + 1, _mm_unpackhi_epi16(l, r));
    }
    return i;
}
#endif

#if defined(KZ_SIMD_NEON)
int32_t interleaveS16PairsNeon(const int16_t* left, const int16_t* right, int16_t* out,
                               int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const int16x8x2_t pairs = {{vld1q_s16(left + i), vld1q_s16(right + i)}};
        // vst2q stores the two vectors alternately, doing the work of both SSE2 unpacks.
        vst2q_s16(out + 2 * i, pairs);
    }
    return i;
}
#endif

}  // namespace

void pcmInterleaveS16Pairs(const int16_t* left, const int16_t* right, int16_t* out, int32_t count) {
#if defined(KZ_SIMD_SSE2)
    const int32_t done = interleaveS16PairsSse2(left, right, out, count);
#elif defined(KZ_SIMD_NEON)
    const int32_t done = interleaveS16PairsNeon(left, right, out, count);
#else
    const int32_t done = 0;
#endif
    // With count 11 the vector loop does 8, and the tail fills out[16] to out[21].
    pcmInterleaveS16PairsScalar(left + done, right + done, out + 2 * done, count - done);
}
