#include "wavdec/WavInfo.h"

#include <cstring>

namespace android {

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

void wavInfoFromBytes(const void* data, size_t size, WavInfo* info) {
    uint8_t bytes[kWavInfoSize] = {};
    if (data && size) memcpy(bytes, data, size < kWavInfoSize ? size : kWavInfoSize);
    info->formatTag = le16(bytes + 0);
    info->numChannels = le16(bytes + 2);
    info->sampleRate = le32(bytes + 4);
    info->avgBytesPerSec = le32(bytes + 8);
    info->blockAlign = le16(bytes + 12);
    info->bitsPerSample = le16(bytes + 14);
    info->extraSize = le16(bytes + 16);
    info->samplesPerBlock = le16(bytes + 18);
}

}  // namespace android
