/*
 * Produces the sample data and the sweep of lengths and starts that the kernel tests share. The
 * generators are seeded, so a failing length and start can be run again on the same data.
 */
#include "KernelInputs.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

namespace pcmtest {

std::vector<float> edgeSamples() {
    const float lsb = 1.0f / 32768.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> samples = {
        1.0f,
        -1.0f,
        std::nextafter(1.0f, 2.0f),
        std::nextafter(-1.0f, -2.0f),
        32767.5f * lsb,
        32767.49f * lsb,
        -32768.5f * lsb,
        -32768.49f * lsb,
        1e10f,
        -1e10f,
        FLT_MAX,
        -FLT_MAX,
        inf,
        -inf,
        nan,
        std::copysign(nan, -1.0f),
        std::numeric_limits<float>::signaling_NaN(),
        FLT_TRUE_MIN,
        -FLT_TRUE_MIN,
        1e-40f,
        -1e-40f,
        0.0f,
        -0.0f,
    };
    // Nine ties around zero, from -3.5 to 4.5 LSB, with even and odd neighbours on both sides.
    for (int k = -4; k <= 4; ++k) {
        samples.push_back((k + 0.5f) * lsb);
    }
    for (float tie : {32765.5f, 32766.5f, -32766.5f, -32767.5f, 1000.5f, -1001.5f}) {
        samples.push_back(tie * lsb);
    }
    return samples;
}

std::vector<float> mixedSamples(size_t count, uint32_t seed) {
    const std::vector<float> edges = edgeSamples();
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(-1.25f, 1.25f);
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        // Every third sample is an edge value, and the seed picks where the list begins: with seed
        // 1, sample 0 takes edge 1 and sample 3 takes edge 2. The index wraps at the end of the
        // list.
        samples[i] = i % 3 == 0 ? edges[(i / 3 + seed) % edges.size()] : level(random);
    }
    return samples;
}

std::vector<int16_t> mixedS16(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        // Used at multiples of 7, whose parity alternates: index 0 gets 32767, index 7 gets
        // -32768, index 14 gets 32767.
        const int extreme = i % 2 == 0 ? 32767 : -32768;
        samples[i] = static_cast<int16_t>(i % 7 == 0 ? extreme : value(random));
    }
    return samples;
}

void forEachLengthAndStart(const std::function<void(int32_t length, int32_t start)>& check) {
    const int32_t kLongestTail = 67;
    for (int32_t start = 0; start <= kLastStart; ++start) {
        for (int32_t length = 0; length <= kLongestTail; ++length) {
            check(length, start);
        }
        check(kLongRun, start);
    }
}

bool untouchedOutside(const std::vector<int16_t>& out, size_t from, size_t to) {
    for (size_t i = 0; i < out.size(); ++i) {
        // The range is half open, so from equal to to checks the whole buffer.
        if ((i < from || i >= to) && out[i] != kUntouched) {
            return false;
        }
    }
    return true;
}

}  // namespace pcmtest
