#pragma once

// The kernel table the benchmark and the instruction counter share: each
// kernel's data, its public entry and scalar form over that data, the
// functions an instruction count takes as the kernel's, and
// libswresample's nearest conversion of the same samples.

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kzbench {

// A kernel's inputs, the initial contents of its output for kernels that
// work in place, and the planes libswresample reads for its equivalent.
const int kMaxPlanes = 6;

struct KernelData {
    bool prepared = false;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> planes[3];
    std::vector<float> floats[kMaxPlanes];
    const float* floatPlanes[kMaxPlanes] = {};
    std::vector<int16_t> initialOutput;
    const uint8_t* libavInput[kMaxPlanes] = {};
};

// libswresample's nearest equivalent: a conversion of `frames` frames
// between two layouts and formats at one rate.
struct LibavShape {
    uint64_t inLayout;
    AVSampleFormat inFormat;
    uint64_t outLayout;
    AVSampleFormat outFormat;
    int frames;
    // Extra options, e.g. the centre's level in a downmix; null for none.
    const char* option;
    double optionValue;
};

struct KernelCase {
    const char* name;
    // The kernel's functions among the symbols of a static build, as an
    // extended regular expression: the public entry, the scalar form and
    // any helper the compiler kept out of line.
    const char* symbols;
    // "libav" when libswresample computes the same samples, else
    // "libav_nearest_equivalent".
    const char* libavRow;
    size_t outputSamples;
    void (*prepare)(KernelData* data);
    void (*ours)(const KernelData& data, int16_t* out);
    void (*scalar)(const KernelData& data, int16_t* out);
    LibavShape libav;
};

extern const KernelCase kKernels[];
extern const size_t kKernelCount;

// A kernel's data, made at the first call and kept.
const KernelData& kernelData(const KernelCase& kernel);

// What the kernel's output holds before it runs: zeros, or for a kernel
// that works in place its input.
std::vector<int16_t> freshOutput(const KernelCase& kernel, const KernelData& data);

// The kernel named so, or null.
const KernelCase* findKernel(const char* name);

}  // namespace kzbench
