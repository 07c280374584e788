#pragma once

// What the decoders take, beside the factory of KzAudioDecoder.h: the WAV
// format record, and each limit past which a decoder refuses a stream. The
// decoders judge a stream by these rules, and a host that turns such a
// stream away itself, before a decoder's check stops the process, reads the
// same ones here.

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

// The format tags the WAV decoder decodes.
enum : uint16_t {
    kWavFormatPcm = 0x0001,
    kWavFormatMsAdpcm = 0x0002,
    kWavFormatImaAdpcm = 0x0011,
};

// The WAV decoder's one output buffer holds at most 1 MiB, and linear PCM is
// read in chunks of 4096 bytes per channel (2048 frames of 16 bits; 8-bit
// chunks are half as long and widen to as many bytes): 256 channels at most.
constexpr size_t kWavMaxOutputBytes = size_t{1} << 20;
constexpr uint32_t kWavPcmChunkBytesPerChannel = 4096;
constexpr int kWavPcmMostChannels =
    static_cast<int>(kWavMaxOutputBytes / kWavPcmChunkBytesPerChannel);

// Both ADPCM formats are decoded in 1 or 2 channels.
constexpr int kAdpcmMostChannels = 2;

// Largest IMA ADPCM blocks whose output fits the work area: a mono block's
// interleaved output may fill both halves, a stereo block's must stay in
// pcm0 so channel 1 is read before it is overwritten.
constexpr int kImaMaxBlockMono = 2733;
constexpr int kImaMaxBlockStereo = 2737;

// True when IMA ADPCM blocks of `blockAlign` bytes in 1 or 2 `channels` fit.
constexpr bool imaAdpcmBlockFits(int channels, int blockAlign) {
    return blockAlign >= 1 && blockAlign <= (channels == 1 ? kImaMaxBlockMono : kImaMaxBlockStereo);
}

// Frames a Microsoft ADPCM block of `bytes` bytes holds: the two header
// samples of each channel (behind a 7-byte header per channel) and one
// sample per 4-bit code. 0 for a block shorter than its header or a channel
// count other than 1 or 2.
constexpr int kMsAdpcmHeaderBytesPerChannel = 7;

constexpr int msAdpcmBlockFrames(int channels, int bytes) {
    return ((channels != 1 && channels != 2) || bytes < kMsAdpcmHeaderBytesPerChannel * channels)
               ? 0
               : 2 + 2 * (bytes - kMsAdpcmHeaderBytesPerChannel * channels) / channels;
}

// True when a Microsoft ADPCM block of `blockAlign` bytes holds more than
// its header and the `samplesPerBlock` the format announces.
constexpr bool msAdpcmBlockFits(int channels, int blockAlign, int samplesPerBlock) {
    return msAdpcmBlockFrames(channels, blockAlign) >= 2 && samplesPerBlock >= 2 &&
           samplesPerBlock <= msAdpcmBlockFrames(channels, blockAlign);
}

// The AAC decoder's FAAD2 path decodes at most 6 channels; a frame of more
// is replaced by silence.
constexpr int kAacFaadMostChannels = 6;

// The WMA Pro decoder refuses to start above this sample rate.
constexpr int32_t kWmaProHighestSampleRate = 48000;

}  // namespace android
