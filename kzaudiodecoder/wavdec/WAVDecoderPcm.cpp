/*
 * Turns one chunk of linear PCM into 16-bit samples: configurePcm sets mChunkSize first, and
 * maxOutputBytesPcm derives from it the room that convertPcm fills.
 */
#include <cstring>

#include "wavdec/WAVDecoder.h"

namespace android {

// Linear PCM: 16-bit passes through, 8-bit unsigned widens to 16-bit, other
// widths are not converted and yield empty buffers.
status_t WAVDecoder::configurePcm() {
    mChunkSize = static_cast<uint32_t>(mWavInfo->numChannels) * 4096;
    // Halved because widening doubles the bytes: 8-bit stereo reads 4096 and still yields 8192.
    if (mWavInfo->bitsPerSample == 8) mChunkSize /= 2;
    return OK;
}

size_t WAVDecoder::maxOutputBytesPcm() const {
    switch (mWavInfo->bitsPerSample) {
        case 16:
            return mChunkSize;
        case 8:
            return 2 * static_cast<size_t>(mChunkSize);
        default:
            return 0;
    }
}

size_t WAVDecoder::convertPcm(const uint8_t* chunk, size_t length, uint8_t* out) {
    const size_t channels = mWavInfo->numChannels;
    switch (mWavInfo->bitsPerSample) {
        case 16: {
            // Drops a trailing partial frame, so 10 stereo bytes give 8; the channel count must
            // not be zero.
            const size_t bytes = length - length % (2 * channels);
            memcpy(out, chunk, bytes);
            return bytes;
        }
        case 8: {
            const size_t samples = length - length % channels;
            int16_t* pcm = reinterpret_cast<int16_t*>(out);
            for (size_t i = 0; i < samples; ++i) {
                // Centres the unsigned sample on zero: 0 becomes -32768, 128 becomes 0 and 255
                // becomes 32512.
                pcm[i] = static_cast<int16_t>((chunk[i] - 128) * 256);
            }
            return samples * 2;
        }
        default:
            return 0;
    }
}

}  // namespace android
