// Runs one kernel once until it has written a given number of output
// samples, for counting the instructions it executes under an emulator
// (count_instructions.sh):
//   kernel_count_driver KERNEL ours|scalar SAMPLES
// KERNEL is a name of the kernel table below. The centre mix writes two
// samples, left and right, per centre sample; the pair kernels two per
// frame, the six-channel conversion six.
// Inputs are a fixed pseudo-random pattern; the outputs are summed and
// printed so that the kernel's work cannot be dropped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aacdec/SixChannelMix.h"
#include "pcmconvert/FloatPairsToS16.h"
#include "pcmconvert/FloatPlanesToS16.h"
#include "pcmconvert/FloatToS16.h"
#include "pcmconvert/InterleaveS16Pairs.h"
#include "wavdec/ImaInterleave.h"
#include "wavdec/PcmWiden.h"

namespace {

unsigned pattern(size_t i) { return static_cast<unsigned>(i * 2654435761u >> 7); }

long sum(const std::vector<int16_t>& samples) {
    long total = 0;
    for (int16_t s : samples) total += s;
    return total;
}

long widen(bool scalar, size_t count) {
    std::vector<uint8_t> in(count);
    for (size_t i = 0; i < count; ++i) in[i] = static_cast<uint8_t>(pattern(i));
    std::vector<int16_t> out(count);
    (scalar ? android::widenU8ToS16Scalar : android::widenU8ToS16)(in.data(), out.data(), count);
    return sum(out);
}

long mix(bool scalar, size_t pairs) {
    std::vector<int16_t> centre(pairs), left(pairs), right(pairs);
    for (size_t i = 0; i < pairs; ++i) {
        centre[i] = static_cast<int16_t>(pattern(i));
        left[i] = static_cast<int16_t>(pattern(i + pairs));
        right[i] = static_cast<int16_t>(pattern(i + 2 * pairs));
    }
    const int32_t count = static_cast<int32_t>(pairs);
    (scalar ? android::sixChannelMixCentreScalar : android::sixChannelMixCentre)(
        centre.data(), left.data(), right.data(), count);
    return sum(left) + sum(right);
}

// Float samples around a third of full scale, some past it.
std::vector<float> floats(size_t count, size_t seed) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        samples[i] =
            static_cast<float>(static_cast<int>(pattern(i + seed) % 80000) - 40000) / 100000.0f;
    }
    return samples;
}

std::vector<int16_t> shorts(size_t count, size_t seed) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(pattern(i + seed));
    return samples;
}

long floatToS16(bool scalar, size_t count) {
    const std::vector<float> in = floats(count, 0);
    std::vector<int16_t> out(count);
    (scalar ? pcmFloatToS16Scalar : pcmFloatToS16)(in.data(), out.data(),
                                                   static_cast<int32_t>(count));
    return sum(out);
}

long floatPairs(bool scalar, size_t frames) {
    const std::vector<float> left = floats(frames, 0), right = floats(frames, frames);
    std::vector<int16_t> out(2 * frames);
    (scalar ? pcmFloatPairsToS16Scalar : pcmFloatPairsToS16)(left.data(), right.data(), out.data(),
                                                             static_cast<int32_t>(frames));
    return sum(out);
}

long floatPlanes(bool scalar, size_t frames) {
    const int32_t channels = 6;
    std::vector<std::vector<float>> planes;
    std::vector<const float*> pointers;
    for (int32_t c = 0; c < channels; ++c) {
        planes.push_back(floats(frames, c * frames));
        pointers.push_back(planes.back().data());
    }
    std::vector<int16_t> out(channels * frames);
    (scalar ? pcmFloatPlanesToS16Scalar : pcmFloatPlanesToS16)(
        pointers.data(), channels, 0, static_cast<uint32_t>(frames), out.data());
    return sum(out);
}

long s16Pairs(bool scalar, size_t frames) {
    const std::vector<int16_t> left = shorts(frames, 0), right = shorts(frames, frames);
    std::vector<int16_t> out(2 * frames);
    (scalar ? pcmInterleaveS16PairsScalar : pcmInterleaveS16Pairs)(
        left.data(), right.data(), out.data(), static_cast<int32_t>(frames));
    return sum(out);
}

long imaInterleave(bool scalar, size_t frames) {
    std::vector<int16_t> area = shorts(2 * frames, 0);
    const std::vector<int16_t> right = shorts(frames, frames);
    (scalar ? android::imaInterleaveInPlaceScalar : android::imaInterleaveInPlace)(
        area.data(), right.data(), static_cast<int32_t>(frames));
    return sum(area);
}

// Each kernel's name, and how many output samples one of its input items
// (a sample, a pair or a frame) gives.
struct DriverKernel {
    const char* name;
    size_t samplesPerItem;
    long (*run)(bool scalar, size_t items);
};

const DriverKernel kDriverKernels[] = {
    {"u8_to_s16", 1, widen},
    {"centre_mix", 2, mix},
    {"ima_interleave", 2, imaInterleave},
    {"float_to_s16", 1, floatToS16},
    {"float_pairs_to_s16", 2, floatPairs},
    {"float_planes_to_s16_6ch", 6, floatPlanes},
    {"s16_pairs_interleave", 2, s16Pairs},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s KERNEL ours|scalar SAMPLES\n", argv[0]);
        return 2;
    }
    const bool scalar = strcmp(argv[2], "scalar") == 0;
    const size_t count = strtoul(argv[3], nullptr, 10);
    for (const DriverKernel& kernel : kDriverKernels) {
        if (strcmp(argv[1], kernel.name) == 0) {
            printf("%ld\n", kernel.run(scalar, count / kernel.samplesPerItem));
            return 0;
        }
    }
    fprintf(stderr, "%s: unknown kernel %s\n", argv[0], argv[1]);
    return 2;
}
