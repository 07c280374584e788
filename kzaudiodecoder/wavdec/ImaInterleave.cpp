#include "wavdec/ImaInterleave.h"

#include <cstring>

#include "KzInstructionSet.h"

namespace android {

namespace {

// Frames are written from the last one back, so that every sample is read
// before its slot is overwritten: frame j lands at 2j, never below j. The
// frames past the last whole group go one by one, then whole groups, each
// read completely before any of it is written.
constexpr int32_t kGroup = 8;

void interleaveTail(int16_t* left, const int16_t* right, int32_t from, int32_t frames) {
    for (int32_t j = frames - 1; j >= from; --j) {
        const int16_t second = right[j];
        left[2 * j] = left[j];
        left[2 * j + 1] = second;
    }
}

void interleaveGroupScalar(int16_t* left, const int16_t* right, int32_t first) {
    int16_t group0[kGroup];
    int16_t group1[kGroup];
    memcpy(group0, left + first, sizeof(group0));
    memcpy(group1, right + first, sizeof(group1));
    int16_t* out = left + 2 * first;
    for (int32_t k = 0; k < kGroup; ++k) {
        out[2 * k] = group0[k];
        out[2 * k + 1] = group1[k];
    }
}

#if defined(KZ_SIMD_SSE2)
void interleaveGroupVector(int16_t* left, const int16_t* right, int32_t first) {
    const __m128i group0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + first));
    const __m128i group1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + first));
    __m128i* out = reinterpret_cast<__m128i*>(left + 2 * first);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(group0, group1));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(group0, group1));
}
#elif defined(KZ_SIMD_NEON)
void interleaveGroupVector(int16_t* left, const int16_t* right, int32_t first) {
    int16x8x2_t frames;
    frames.val[0] = vld1q_s16(left + first);
    frames.val[1] = vld1q_s16(right + first);
    vst2q_s16(left + 2 * first, frames);
}
#else
void interleaveGroupVector(int16_t* left, const int16_t* right, int32_t first) {
    interleaveGroupScalar(left, right, first);
}
#endif

template <void (*interleaveGroup)(int16_t*, const int16_t*, int32_t)>
void interleaveBackwards(int16_t* left, const int16_t* right, int32_t frames) {
    if (frames <= 0) return;
    const int32_t whole = frames - frames % kGroup;
    interleaveTail(left, right, whole, frames);
    for (int32_t first = whole - kGroup; first >= 0; first -= kGroup) {
        interleaveGroup(left, right, first);
    }
}

}  // namespace

void imaInterleaveInPlaceScalar(int16_t* left, const int16_t* right, int32_t frames) {
    interleaveBackwards<interleaveGroupScalar>(left, right, frames);
}

void imaInterleaveInPlace(int16_t* left, const int16_t* right, int32_t frames) {
    interleaveBackwards<interleaveGroupVector>(left, right, frames);
}

}  // namespace android
