#include <cstring>

#include "wavdec/ImaAdpcm.h"
#include "wavdec/WAVDecoder.h"

namespace android {

// IMA ADPCM: one block per read, always output as stereo. Descriptions the
// work record cannot hold are refused: more than two channels, an empty
// block, or blocks whose output would not fit the sample area.
status_t WAVDecoder::configureImaAdpcm() {
    const int channels = mWavInfo->numChannels;
    if (channels > 2 || mWavInfo->blockAlign == 0) return UNKNOWN_ERROR;
    if (mWavInfo->blockAlign > (channels == 1 ? kImaMaxBlockMono : kImaMaxBlockStereo)) {
        return UNKNOWN_ERROR;
    }
    status_t err = createAdpcmWorkRecord();
    if (err != OK) return err;
    mChunkSize = mWavInfo->blockAlign;
    mWavInfo->numChannels = 2;
    return OK;
}

size_t WAVDecoder::maxOutputBytesImaAdpcm() const {
    return 4 * static_cast<size_t>(omx_ima_adpcm_block_frames(mPcm->channels, mPcm->blockAlign));
}

size_t WAVDecoder::convertImaAdpcm(const uint8_t* chunk, size_t length, uint8_t* out) {
    const int frames =
        OMX_IMAADPCM_DEC(reinterpret_cast<const char*>(chunk), static_cast<int>(length), mPcm);
    memcpy(out, mPcm->pcm0(), 4 * static_cast<size_t>(frames));
    return 4 * static_cast<size_t>(frames);
}

}  // namespace android
