#include "aacengine/AacEngineUnits.h"

namespace {

const int32_t kPairsPerOutputSegment = 1024;

void writeSegment(int16_t* out, const int16_t* left, const int16_t* right, int32_t from, int32_t to,
                  int32_t count) {
    const int32_t filled = count < to ? (count > from ? count : from) : to;
    for (int32_t i = from; i < filled; ++i) {
        *out++ = left[i];
        *out++ = right[i];
    }
    for (int32_t i = filled; i < to; ++i) {
        *out++ = 0;
        *out++ = 0;
    }
}

}  // namespace

namespace {

// Adding and taking away 1.5 * 2^23 rounds a float of magnitude below 2^22
// to the nearest integer, ties to even, as lrintf does; clamping first gives
// the same result as clipping the rounded value.
inline int16_t toPcm16(float sample) {
    const float kRoundingBias = 12582912.0f;
    float scaled = sample * 32768.0f;
    scaled = scaled > 32767.0f ? 32767.0f : scaled;
    scaled = scaled < -32768.0f ? -32768.0f : scaled;
    const float rounded = (scaled + kRoundingBias) - kRoundingBias;
    return static_cast<int16_t>(static_cast<int32_t>(rounded));
}

// Blocks of a fixed length, which the compiler turns into vector code.
const int32_t kConversionBlock = 16;

}  // namespace

void aacEngineToPcm16(const float* in, int16_t* out, int32_t count) {
    int32_t i = 0;
    for (; i + kConversionBlock <= count; i += kConversionBlock) {
        for (int32_t j = 0; j < kConversionBlock; ++j) {
            out[i + j] = toPcm16(in[i + j]);
        }
    }
    for (; i < count; ++i) {
        out[i] = toPcm16(in[i]);
    }
}

void aacEngineWritePairs(const tAacDecoderExternal* ext, const int16_t* left, const int16_t* right,
                         int32_t count) {
    const int32_t pairs = kPairsPerOutputSegment * (ext->upsamplingFactor == 2 ? 2 : 1);
    const int32_t firstSegment = pairs < kPairsPerOutputSegment ? pairs : kPairsPerOutputSegment;
    writeSegment(ext->outputBuffer, left, right, 0, firstSegment, count);
    if (pairs > kPairsPerOutputSegment) {
        writeSegment(ext->outputBufferPlus, left, right, kPairsPerOutputSegment, pairs, count);
    }
}
