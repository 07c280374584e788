#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aactest {

// Packs a string of '0' and '1' (other characters ignored, for grouping) into
// bytes, most significant bit first, the last byte padded with zeros.
inline std::vector<uint8_t> bitsToBytes(const std::string& bits) {
    std::vector<uint8_t> bytes;
    int count = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') {
            continue;
        }
        if (count % 8 == 0) {
            bytes.push_back(0);
        }
        if (c == '1') {
            bytes.back() |= static_cast<uint8_t>(0x80u >> (count % 8));
        }
        ++count;
    }
    return bytes;
}

}  // namespace aactest
