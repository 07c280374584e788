#include <cmath>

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
    for (int32_t i = 0; i < count; ++i) {
        long value = std::lrint(in[i] * 32768.0f);
        if (value > 32767) {
            value = 32767;
        } else if (value < -32768) {
            value = -32768;
        }
        out[i] = static_cast<int16_t>(value);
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
