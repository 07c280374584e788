// The engine's 16-bit output: the frame the record announces, laid out over
// outputBuffer and outputBufferPlus, from float planes in one pass or from
// 16-bit planes.

#include <cstring>

#include "aacengine/AacEngineUnits.h"
#include "pcmconvert/FloatPairsToS16.h"
#include "pcmconvert/FloatToS16.h"
#include "pcmconvert/InterleaveS16Pairs.h"

namespace {

const int32_t kPairsPerOutputSegment = 1024;

// Pairs from..to of the frame at `out`: the planes' samples below `count`,
// silence from there on.
template <typename Sample, void (*writePairs)(const Sample*, const Sample*, int16_t*, int32_t)>
void writeSegment(int16_t* out, const Sample* left, const Sample* right, int32_t from, int32_t to,
                  int32_t count) {
    const int32_t filled = count < to ? (count > from ? count : from) : to;
    writePairs(left + from, right + from, out, filled - from);
    std::memset(out + 2 * (filled - from), 0, sizeof(int16_t) * 2 * (to - filled));
}

template <typename Sample, void (*writePairs)(const Sample*, const Sample*, int16_t*, int32_t)>
void writeFrame(const tAacDecoderExternal* ext, const Sample* left, const Sample* right,
                int32_t count) {
    const int32_t pairs = kPairsPerOutputSegment * (ext->upsamplingFactor == 2 ? 2 : 1);
    const int32_t firstSegment = pairs < kPairsPerOutputSegment ? pairs : kPairsPerOutputSegment;
    writeSegment<Sample, writePairs>(ext->outputBuffer, left, right, 0, firstSegment, count);
    if (pairs > kPairsPerOutputSegment) {
        writeSegment<Sample, writePairs>(ext->outputBufferPlus, left, right, kPairsPerOutputSegment,
                                         pairs, count);
    }
}

}  // namespace

void aacEngineToPcm16(const float* in, int16_t* out, int32_t count) {
    pcmFloatToS16(in, out, count);
}

void aacEngineWritePairs(const tAacDecoderExternal* ext, const int16_t* left, const int16_t* right,
                         int32_t count) {
    writeFrame<int16_t, pcmInterleaveS16Pairs>(ext, left, right, count);
}

void aacEngineWriteFloatPairs(const tAacDecoderExternal* ext, const float* left, const float* right,
                              int32_t count) {
    writeFrame<float, pcmFloatPairsToS16>(ext, left, right, count);
}
