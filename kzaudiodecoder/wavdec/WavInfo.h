#pragma once

#include <cstddef>
#include <cstdint>

namespace android {

// The 20-byte WAV format record: the 18-byte WAVEFORMATEX header followed by
// the samples-per-block word of the ADPCM format extensions. Little-endian
// on the wire, whether it comes as the kKeyWavInfo blob or in-band.
struct WavInfo {
    uint16_t formatTag;
    uint16_t numChannels;
    uint32_t sampleRate;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
    uint16_t samplesPerBlock;
};

constexpr size_t kWavInfoSize = 20;

enum : uint16_t {
    kWavFormatPcm = 0x0001,
    kWavFormatMsAdpcm = 0x0002,
    kWavFormatImaAdpcm = 0x0011,
};

// Fills info from the first kWavInfoSize bytes of data; missing bytes read
// as zero.
void wavInfoFromBytes(const void* data, size_t size, WavInfo* info);

}  // namespace android
