#pragma once

#include <cstdint>

namespace android {

struct WavInfo;

// Samples of one channel the work area holds.
constexpr int kPcmChannelSamples = 5460;

// The ADPCM work record, filled from the WAV format record when an ADPCM
// description is taken up. The two sample halves are one contiguous area:
// the IMA interleaved output is written from the start of pcm0() and, for a
// mono stream, runs on into pcm1(), which mono does not otherwise use.
struct tPCM {
    int32_t channels;
    uint16_t bitsPerSample;
    int16_t area[2 * kPcmChannelSamples];
    int32_t dataLength;
    uint8_t numChannels;
    uint16_t blockAlign;
    uint16_t samplesPerBlock;

    int16_t* pcm0() { return area; }
    int16_t* pcm1() { return area + kPcmChannelSamples; }
};

// Fills the counts of the work record from the stream's description, as
// both ADPCM formats do when they take it up.
void fillAdpcmWorkRecord(const WavInfo& info, tPCM* pcm);

}  // namespace android
