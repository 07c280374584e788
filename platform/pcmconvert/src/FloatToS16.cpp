/*
 * Converts one float plane to 16-bit samples: a vector loop handles whole groups and reports how
 * far it got, then the scalar loop finishes the tail under the same rule. A count of zero or less
 * writes nothing.
 */
#include "pcmconvert/FloatToS16.h"

#include "FloatSampleRule.h"
#include "KzInstructionSet.h"

using pcmconvert::floatSampleToS16;

void pcmFloatToS16Scalar(const float* in, int16_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        out[i] = floatSampleToS16(in[i]);
    }
}

namespace {

#if defined(KZ_SIMD_SSE2)
// Sixteen samples a step, so that one test covers two groups of eight.
int32_t floatToS16Sse2(const float* in, int16_t* out, int32_t count) {
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i low = pcmconvert::floatEightToS16QuickSse2(in + i);
        __m128i high = pcmconvert::floatEightToS16QuickSse2(in + i + 8);
        // The lane-wise minimum holds -32768 where either group does.
        if (pcmconvert::needsFullRuleSse2(_mm_min_epi16(low, high))) {
            // A genuine -1.0 also lands here and still gives -32768, so a needless redo costs time
            // but never changes a sample.
            low = pcmconvert::floatEightToS16Sse2(in + i);
            high = pcmconvert::floatEightToS16Sse2(in + i + 8);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), high);
    }
    return i;
}
#endif

#if defined(KZ_SIMD_NEON)
int32_t floatToS16Neon(const float* in, int16_t* out, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // No second pass is needed as with SSE2: this conversion already gives 0 for NaN and
        // saturates at both ends.
        vst1q_s16(out + i, pcmconvert::floatEightToS16Neon(in + i));
    }
    return i;
}
#endif

}  // namespace

void pcmFloatToS16(const float* in, int16_t* out, int32_t count) {
#if defined(KZ_SIMD_SSE2)
    const int32_t done = floatToS16Sse2(in, out, count);
#elif defined(KZ_SIMD_NEON)
    const int32_t done = floatToS16Neon(in, out, count);
#else
    const int32_t done = 0;
#endif
    // With count 30, SSE2 finishes 16 and leaves 14, while NEON finishes 24 and leaves 6.
    pcmFloatToS16Scalar(in + done, out + done, count - done);
}
