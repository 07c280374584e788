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

void aacEngineToPcm16(const float* in, int16_t* out, int32_t count) {
    // Adding and taking away 1.5 * 2^23 rounds a float of magnitude below
    // 2^22 to the nearest integer, ties to even, as lrintf does; clamping
    // first gives the same result as clipping the rounded value, and the
    // loop vectorises.
    const float kRoundingBias = 12582912.0f;
    for (int32_t i = 0; i < count; ++i) {
        float scaled = in[i] * 32768.0f;
        scaled = scaled > 32767.0f ? 32767.0f : scaled;
        scaled = scaled < -32768.0f ? -32768.0f : scaled;
        const float rounded = (scaled + kRoundingBias) - kRoundingBias;
        out[i] = static_cast<int16_t>(static_cast<int32_t>(rounded));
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
