#include <cstring>
#include <new>

#include "KzAudioDecoderLimits.h"
#include "wavdec/AdpcmWorkRecord.h"
#include "wavdec/MsAdpcm.h"
#include "wavdec/WavFormat.h"

namespace android {

namespace {

// Microsoft ADPCM: one block per read in the stream's channel count.
class MsAdpcmFormat : public WavFormat {
public:
    ~MsAdpcmFormat() override { omx_msadpcm_dec_deinit(&mState); }

    // Descriptions the block layout cannot describe are refused: more than
    // two channels, a block shorter than its header, and a samples-per-block
    // count outside what one block holds.
    status_t configure(WavInfo* info, uint32_t* chunkSize) override {
        const int channels = info->numChannels;
        if (channels > kAdpcmMostChannels ||
            !msAdpcmBlockFits(channels, info->blockAlign, info->samplesPerBlock)) {
            return UNKNOWN_ERROR;
        }
        fillAdpcmWorkRecord(*info, &mPcm);
        if (omx_msadpcm_dec_init(&mPcm, &mState) != 0) return UNKNOWN_ERROR;
        *chunkSize = info->blockAlign;
        return OK;
    }

    size_t maxOutputBytes() const override {
        return 2 * static_cast<size_t>(mState.channels) * mState.samplesPerBlock;
    }

    // A shorter last block is decoded with its missing bytes as zero codes
    // and only the frames its own bytes hold are handed out.
    size_t convert(const uint8_t* chunk, size_t length, uint8_t* out) override {
        const size_t blockBytes = mState.blockAlign;
        size_t frames = mState.samplesPerBlock;
        if (length < blockBytes) {
            const size_t held = omx_msadpcm_block_frames(mState.channels, static_cast<int>(length));
            if (held < 2) return 0;
            if (held < frames) frames = held;
            memcpy(mState.block, chunk, length);
            memset(mState.block + length, 0, blockBytes - length);
        } else {
            memcpy(mState.block, chunk, blockBytes);
        }
        omx_msadpcm_decode_block(&mState);
        const size_t bytes = 2 * frames * mState.channels;
        memcpy(out, mState.samples, bytes);
        return bytes;
    }

    // The block budget starts again.
    void reset() override { omx_msadpcm_reset(&mPcm, &mState); }

private:
    tPCM mPcm{};
    MSADPCM_PRIVATE mState{};
};

}  // namespace

std::unique_ptr<WavFormat> createMsAdpcmFormat() {
    return std::unique_ptr<WavFormat>(new (std::nothrow) MsAdpcmFormat());
}

}  // namespace android
