#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kztest {

typedef std::vector<uint8_t> Bytes;

// Bytes whose value follows their index, so any slip of the stream shows.
inline Bytes counting(size_t n, size_t start = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t((start + i) * 7 + ((start + i) >> 8));
    return b;
}

// The 16-bit samples of `bytes` in the machine's byte order, as decoders
// write them; an odd last byte is left out.
inline std::vector<int16_t> samplesOf(const Bytes& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

}  // namespace kztest
