// Any channel count: one and two channels go through the plane and pair
// kernels; more channels convert a block of each plane with the plane kernel
// into a stack buffer and spread it across the interleave, so the
// arithmetic runs in vector form for every count and only the spreading is
// sample by sample. The vector forms are those of the kernels called.

#include "pcmconvert/FloatPlanesToS16.h"

#include <cstddef>

#include "FloatSampleRule.h"
#include "pcmconvert/FloatPairsToS16.h"
#include "pcmconvert/FloatToS16.h"

void pcmFloatPlanesToS16Scalar(const float* const* planes, int32_t channels, uint32_t first,
                               uint32_t count, int16_t* out) {
    for (uint32_t i = 0; i < count; ++i) {
        for (int32_t channel = 0; channel < channels; ++channel) {
            *out++ = pcmconvert::floatSampleToS16(planes[channel][size_t{first} + i]);
        }
    }
}

namespace {

// Frames per step: the stack buffer of one plane's block, and a count that
// the kernels' int32_t lengths always hold.
constexpr uint32_t kBlockFrames = 256;

void spreadPlanes(const float* const* planes, int32_t channels, size_t offset, int32_t frames,
                  int16_t* out) {
    int16_t block[kBlockFrames];
    const size_t stride = static_cast<size_t>(channels);
    for (int32_t channel = 0; channel < channels; ++channel) {
        pcmFloatToS16(planes[channel] + offset, block, frames);
        int16_t* sample = out + channel;
        for (int32_t i = 0; i < frames; ++i) {
            sample[i * stride] = block[i];
        }
    }
}

void convertBlock(const float* const* planes, int32_t channels, size_t offset, int32_t frames,
                  int16_t* out) {
    switch (channels) {
        case 1:
            pcmFloatToS16(planes[0] + offset, out, frames);
            break;
        case 2:
            pcmFloatPairsToS16(planes[0] + offset, planes[1] + offset, out, frames);
            break;
        default:
            spreadPlanes(planes, channels, offset, frames, out);
            break;
    }
}

}  // namespace

void pcmFloatPlanesToS16(const float* const* planes, int32_t channels, uint32_t first,
                         uint32_t count, int16_t* out) {
    if (channels < 1) {
        return;
    }
    const size_t stride = static_cast<size_t>(channels);
    for (uint32_t done = 0; done < count;) {
        const uint32_t frames = count - done < kBlockFrames ? count - done : kBlockFrames;
        convertBlock(planes, channels, size_t{first} + done, static_cast<int32_t>(frames),
                     out + done * stride);
        done += frames;
    }
}
