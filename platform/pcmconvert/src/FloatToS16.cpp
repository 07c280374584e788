#include "pcmconvert/FloatToS16.h"

#include "FloatSampleRule.h"

using pcmconvert::floatSampleToS16;

void pcmFloatToS16Scalar(const float* in, int16_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        out[i] = floatSampleToS16(in[i]);
    }
}

namespace {

#if defined(__SSE2__)
int32_t floatToS16Sse2(const float* in, int16_t* out, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i eight = pcmconvert::floatEightToS16QuickSse2(in + i);
        if (pcmconvert::needsFullRuleSse2(eight)) {
            eight = pcmconvert::floatEightToS16Sse2(in + i);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), eight);
    }
    return i;
}
#endif

// aarch64 only; armhf has no NEON and takes the scalar form.
#if defined(__ARM_NEON) && defined(__aarch64__)
int32_t floatToS16Neon(const float* in, int16_t* out, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        vst1q_s16(out + i, pcmconvert::floatEightToS16Neon(in + i));
    }
    return i;
}
#endif

}  // namespace

void pcmFloatToS16(const float* in, int16_t* out, int32_t count) {
#if defined(__SSE2__)
    const int32_t done = floatToS16Sse2(in, out, count);
#elif defined(__ARM_NEON) && defined(__aarch64__)
    const int32_t done = floatToS16Neon(in, out, count);
#else
    const int32_t done = 0;
#endif
    pcmFloatToS16Scalar(in + done, out + done, count - done);
}
