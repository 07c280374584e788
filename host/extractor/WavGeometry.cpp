/*
 * Reduces a RIFF format to a block geometry and converts between file positions and times in whole
 * blocks, so that WavTrack's packet times and seek targets agree.
 */
#include "WavGeometry.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace kzhost {

namespace {

constexpr int64_t kMicroseconds = 1000000;

// The frames the WAV decoder makes of one IMA block: the header sample and
// the coded samples behind the 4-byte header of each channel.
uint32_t imaFramesPerBlock(const RiffFormat& format) {
    if (format.bitsPerSample == 0) return 0;
    const int64_t header = format.numChannels == 1 ? 4 : 8;
    const int64_t codeBits = format.numChannels == 1 ? 8 : 4;
    // Signed arithmetic lets a block shorter than its header yield 0 instead of wrapping; a
    // 2048-byte stereo block of 4-bit codes gives 2040 + 1 = 2041 frames.
    const int64_t coded = (format.blockAlign - header) * codeBits / format.bitsPerSample;
    return coded > 0 ? static_cast<uint32_t>(coded + 1) : 0;
}

}  // namespace

bool wavGeometryOf(const RiffFormat& format, uint64_t fileSize, WavGeometry* geometry) {
    uint32_t blockBytes = format.blockAlign;
    uint32_t framesPerBlock = 1;
    if (format.formatTag == android::kWavFormatImaAdpcm) {
        framesPerBlock = imaFramesPerBlock(format);
    } else if (format.formatTag == android::kWavFormatMsAdpcm) {
        framesPerBlock = format.samplesPerBlock;
    } else if (blockBytes == 0) {
        blockBytes = format.numChannels * ((format.bitsPerSample + 7u) / 8u);
    }
    // The conversions below divide by these three values, so a zero must not reach them.
    if (blockBytes == 0 || framesPerBlock == 0 || format.sampleRate == 0) return false;

    uint64_t dataEnd = fileSize;
    if (format.dataSize != kUnknownDataSize && format.dataOffset + format.dataSize < dataEnd) {
        dataEnd = format.dataOffset + format.dataSize;
    }
    *geometry = {format.sampleRate, blockBytes, framesPerBlock, format.dataOffset, dataEnd};
    return true;
}

int64_t wavTimeAt(const WavGeometry& geometry, uint64_t position) {
    const uint64_t bytes = position > geometry.dataOffset ? position - geometry.dataOffset : 0;
    // Dividing first drops a partial block: 5000 bytes in blocks of 2048 bytes and 2041 frames
    // make 2 * 2041 = 4082 frames.
    const uint64_t frames = bytes / geometry.blockBytes * geometry.framesPerBlock;
    return av_rescale(static_cast<int64_t>(frames), kMicroseconds, geometry.sampleRate);
}

uint64_t wavPositionAt(const WavGeometry& geometry, int64_t timeUs) {
    if (timeUs <= 0) return geometry.dataOffset;
    // Rounding to the nearest could pick the next frame, and with it a block that starts after the
    // asked time.
    const int64_t frame = av_rescale_rnd(timeUs, geometry.sampleRate, kMicroseconds, AV_ROUND_DOWN);
    // A time too far for 64 bits lies past any end.
    if (frame < 0) return UINT64_MAX;
    const uint64_t block = static_cast<uint64_t>(frame) / geometry.framesPerBlock;
    // Tested by division because the product itself could wrap to a small offset; UINT64_MAX makes
    // WavTrack::seek answer kPastEnd.
    if (block > (UINT64_MAX - geometry.dataOffset) / geometry.blockBytes) return UINT64_MAX;
    return geometry.dataOffset + block * geometry.blockBytes;
}

}  // namespace kzhost
