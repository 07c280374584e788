// Runs one kernel once until it has written a given number of output
// samples, for counting the instructions it executes under an emulator
// (count_instructions.sh):
//   kernel_count_driver u8_to_s16|centre_mix ours|scalar SAMPLES
// The centre mix writes two samples, left and right, per centre sample.
// Inputs are a fixed pseudo-random pattern; the outputs are summed and
// printed so that the kernel's work cannot be dropped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aacdec/SixChannelMix.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s u8_to_s16|centre_mix ours|scalar SAMPLES\n", argv[0]);
        return 2;
    }
    const bool scalar = strcmp(argv[2], "scalar") == 0;
    const size_t count = strtoul(argv[3], nullptr, 10);
    if (strcmp(argv[1], "u8_to_s16") == 0) {
        printf("%ld\n", widen(scalar, count));
    } else if (strcmp(argv[1], "centre_mix") == 0) {
        printf("%ld\n", mix(scalar, count / 2));
    } else {
        fprintf(stderr, "%s: unknown kernel %s\n", argv[0], argv[1]);
        return 2;
    }
    return 0;
}
