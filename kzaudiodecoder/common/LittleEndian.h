#pragma once

// Little-endian fields of the records the plugin reads (WAV format records,
// ADPCM block headers, WMA decoder information, payload length words) and
// writes. The caller makes sure the bytes are there: these only assemble.

#include <cstdint>

namespace android {

inline uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline int16_t readLeSigned16(const uint8_t* p) { return static_cast<int16_t>(readLe16(p)); }

inline uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void writeLe32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace android
