#pragma once

#include <cstdint>

#include "BitReader.h"

// Writes big-endian bit fields into a zeroed byte range; bits beyond the
// capacity are dropped.
struct tBitWriter {
    uint8_t* out;
    int64_t capacityBits;
    int64_t position;
};

inline void bitWriterPut(tBitWriter* writer, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (writer->position >= writer->capacityBits) {
            return;
        }
        if ((value >> i) & 1u) {
            writer->out[writer->position >> 3] |=
                static_cast<uint8_t>(0x80u >> (writer->position & 7));
        }
        ++writer->position;
    }
}

// Copies the bits [fromBit, toBit) of `data`.
inline void bitWriterCopy(tBitWriter* writer, const uint8_t* data, int64_t fromBit, int64_t toBit) {
    tBitReader reader;
    reader.data = data;
    reader.lengthBits = toBit;
    reader.position = fromBit;
    reader.overrun = false;
    while (reader.position < toBit) {
        const int chunk =
            toBit - reader.position >= 16 ? 16 : static_cast<int>(toBit - reader.position);
        bitWriterPut(writer, bitReaderRead(&reader, chunk), chunk);
    }
}
