/*
 * Reads the format record through a zeroed fixed-size copy, so every field has a defined value
 * whatever the input's length.
 */
#include "wavdec/WavInfo.h"

#include <cstring>

#include "common/LittleEndian.h"

namespace android {

void wavInfoFromBytes(const void* data, size_t size, WavInfo* info) {
    uint8_t bytes[kWavInfoSize] = {};
    // Bytes past the record are ignored; 16 bytes of input leave extraSize and samplesPerBlock at
    // 0.
    if (data && size) memcpy(bytes, data, size < kWavInfoSize ? size : kWavInfoSize);
    info->formatTag = readLe16(bytes + 0);
    info->numChannels = readLe16(bytes + 2);
    info->sampleRate = readLe32(bytes + 4);
    info->avgBytesPerSec = readLe32(bytes + 8);
    info->blockAlign = readLe16(bytes + 12);
    info->bitsPerSample = readLe16(bytes + 14);
    info->extraSize = readLe16(bytes + 16);
    info->samplesPerBlock = readLe16(bytes + 18);
}

}  // namespace android
