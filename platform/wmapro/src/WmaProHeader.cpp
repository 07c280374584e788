/*
 * Reads the fixed 18-byte description byte by byte, so neither the machine's byte order nor the
 * buffer's alignment matters. The result points into the caller's bytes, which must outlive it.
 */
#include "WmaProHeader.h"

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool WmaProParseHeader(const uint8_t* bytes, int32_t length, tWmaProHeader* header) {
    if (bytes == nullptr || length < kWaveFormatExSize) return false;
    header->formatTag = le16(bytes);
    header->channels = le16(bytes + 2);
    header->sampleRate = le32(bytes + 4);
    header->avgBytesPerSec = le32(bytes + 8);
    header->blockAlign = le16(bytes + 12);
    header->bitsPerSample = le16(bytes + 14);
    header->codecBytesLength = le16(bytes + 16);
    // A length of 36 leaves room for 18 codec bytes; 19 are refused, with the fields above already
    // written.
    if (header->codecBytesLength > length - kWaveFormatExSize) return false;
    header->codecBytes = bytes + kWaveFormatExSize;
    return true;
}
