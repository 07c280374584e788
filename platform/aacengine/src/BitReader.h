#pragma once

#include <cstdint>

// Reads big-endian bit fields from a byte range. Reading past the end yields
// zero bits and sets `overrun`, so a parser can run to the end of a field
// group and check once.
struct tBitReader {
    const uint8_t* data;
    int64_t lengthBits;
    int64_t position;
    bool overrun;
};

inline void bitReaderInit(tBitReader* reader, const uint8_t* data, int32_t lengthBytes,
                          int64_t startBit) {
    reader->data = data;
    reader->lengthBits = lengthBytes > 0 ? static_cast<int64_t>(lengthBytes) * 8 : 0;
    reader->position = startBit;
    reader->overrun = startBit > reader->lengthBits;
}

inline int64_t bitReaderLeft(const tBitReader* reader) {
    return reader->lengthBits - reader->position;
}

// Up to 32 bits.
inline uint32_t bitReaderRead(tBitReader* reader, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t bit = 0;
        if (reader->position < reader->lengthBits) {
            const uint8_t byte = reader->data[reader->position >> 3];
            bit = (byte >> (7 - (reader->position & 7))) & 1u;
        } else {
            reader->overrun = true;
        }
        ++reader->position;
        value = (value << 1) | bit;
    }
    return value;
}

inline uint32_t bitReaderPeek(const tBitReader* reader, int count) {
    tBitReader copy = *reader;
    return bitReaderRead(&copy, count);
}

inline void bitReaderSkip(tBitReader* reader, int64_t count) {
    reader->position += count;
    if (reader->position > reader->lengthBits) {
        reader->overrun = true;
    }
}
