#pragma once

#include <cstdint>

// The stream description at the start of the header bytes (see KzWmaPro.h).
struct tWmaProHeader {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t sampleRate;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t codecBytesLength;
    const uint8_t* codecBytes;  // inside the parsed bytes
};

constexpr uint16_t kWmaProFormatTag = 0x0162;
constexpr int32_t kWaveFormatExSize = 18;

// Reads the description from `length` bytes. False when the bytes are too
// short for the fixed part or for the codec bytes it announces.
bool WmaProParseHeader(const uint8_t* bytes, int32_t length, tWmaProHeader* header);
