#include "wavdec/PcmWiden.h"

#include "KzInstructionSet.h"

namespace android {

void widenU8ToS16Scalar(const uint8_t* in, int16_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<int16_t>((in[i] - 128) * 256);
    }
}

namespace {

// Each vector form widens whole groups of 16 samples and returns how many it
// did; the public entry finishes the rest with the scalar form. Flipping the
// top bit of v gives v - 128 as a signed byte, and that byte placed in the
// high half of a 16-bit lane is the same value times 256.
#if defined(KZ_SIMD_SSE2)
size_t widenVector(const uint8_t* in, int16_t* out, size_t count) {
    const __m128i signBit = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i centred =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), signBit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(zero, centred));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(zero, centred));
    }
    return i;
}
#elif defined(KZ_SIMD_NEON)
size_t widenVector(const uint8_t* in, int16_t* out, size_t count) {
    const uint8x16_t signBit = vdupq_n_u8(0x80);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const uint8x16_t centred = veorq_u8(vld1q_u8(in + i), signBit);
        vst1q_s16(out + i, vreinterpretq_s16_u16(vshll_n_u8(vget_low_u8(centred), 8)));
        vst1q_s16(out + i + 8, vreinterpretq_s16_u16(vshll_high_n_u8(centred, 8)));
    }
    return i;
}
#else
size_t widenVector(const uint8_t*, int16_t*, size_t) { return 0; }
#endif

}  // namespace

void widenU8ToS16(const uint8_t* in, int16_t* out, size_t count) {
    const size_t done = widenVector(in, out, count);
    widenU8ToS16Scalar(in + done, out + done, count - done);
}

}  // namespace android
