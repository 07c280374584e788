#include <cstring>
#include <new>

#include "KzAudioDecoderLimits.h"
#include "wavdec/AdpcmWorkRecord.h"
#include "wavdec/ImaAdpcm.h"
#include "wavdec/WavFormat.h"

namespace android {

namespace {

// IMA ADPCM: one block per read, always output as stereo.
class ImaAdpcmFormat : public WavFormat {
public:
    // Descriptions the work record cannot hold are refused: more than two
    // channels, an empty block, or blocks whose output would not fit the
    // sample area.
    status_t configure(WavInfo* info, uint32_t* chunkSize) override {
        const int channels = info->numChannels;
        if (channels > kAdpcmMostChannels || !imaAdpcmBlockFits(channels, info->blockAlign)) {
            return UNKNOWN_ERROR;
        }
        fillAdpcmWorkRecord(*info, &mPcm);
        *chunkSize = info->blockAlign;
        info->numChannels = 2;
        return OK;
    }

    size_t maxOutputBytes() const override {
        return 4 * static_cast<size_t>(omx_ima_adpcm_block_frames(mPcm.channels, mPcm.blockAlign));
    }

    size_t convert(const uint8_t* chunk, size_t length, uint8_t* out) override {
        const int frames =
            OMX_IMAADPCM_DEC(reinterpret_cast<const char*>(chunk), static_cast<int>(length), &mPcm);
        memcpy(out, mPcm.pcm0(), 4 * static_cast<size_t>(frames));
        return 4 * static_cast<size_t>(frames);
    }

private:
    tPCM mPcm{};
};

}  // namespace

std::unique_ptr<WavFormat> createImaAdpcmFormat() {
    return std::unique_ptr<WavFormat>(new (std::nothrow) ImaAdpcmFormat());
}

}  // namespace android
