/*
 * Turns chunks of linear PCM into interleaved 16-bit samples for WAVDecoder. configure must run
 * first, since it stores the width and chunk size that sizing and conversion switch on. No state
 * carries over between chunks.
 */
#include <cstring>
#include <new>

#include "KzAudioDecoderLimits.h"
#include "wavdec/PcmWiden.h"
#include "wavdec/WavFormat.h"

namespace android {

namespace {

// Linear PCM: 16-bit passes through, 8-bit unsigned widens to 16-bit, other
// widths are not converted and yield empty buffers.
class PcmFormat : public WavFormat {
public:
    status_t configure(WavInfo* info, uint32_t* chunkSize) override {
        mChannels = info->numChannels;
        mBitsPerSample = info->bitsPerSample;
        mChunkSize = static_cast<uint32_t>(mChannels) * kWavPcmChunkBytesPerChannel;
        // An 8-bit sample doubles in size on output, so half the input fills the same output space
        // as 16-bit.
        if (mBitsPerSample == 8) mChunkSize /= 2;
        *chunkSize = mChunkSize;
        return OK;
    }

    size_t maxOutputBytes() const override {
        switch (mBitsPerSample) {
            case 16:
                return mChunkSize;
            case 8:
                return 2 * static_cast<size_t>(mChunkSize);
            default:
                return 0;
        }
    }

    size_t convert(const uint8_t* chunk, size_t length, uint8_t* out) override {
        switch (mBitsPerSample) {
            case 16: {
                // Drops a trailing partial frame: 1023 stereo bytes give 1020. The divisor is
                // nonzero because WAVDecoder::configure refuses zero channels beforehand.
                const size_t bytes = length - length % (2 * mChannels);
                memcpy(out, chunk, bytes);
                return bytes;
            }
            case 8: {
                // One byte is one sample here, so 1023 stereo bytes give 1022 samples and 2044
                // output bytes.
                const size_t samples = length - length % mChannels;
                widenU8ToS16(chunk, reinterpret_cast<int16_t*>(out), samples);
                return samples * 2;
            }
            default:
                return 0;
        }
    }

private:
    size_t mChannels = 0;
    uint16_t mBitsPerSample = 0;
    uint32_t mChunkSize = 0;
};

}  // namespace

std::unique_ptr<WavFormat> createPcmFormat() {
    // A failed allocation gives a null pointer, not an exception.
    return std::unique_ptr<WavFormat>(new (std::nothrow) PcmFormat());
}

}  // namespace android
