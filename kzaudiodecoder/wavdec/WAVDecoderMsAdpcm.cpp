#include <cstring>
#include <new>

#include "wavdec/MsAdpcm.h"
#include "wavdec/WAVDecoder.h"

namespace android {

// Microsoft ADPCM: one block per read in the stream's channel count.
// Descriptions the block layout cannot describe are refused: more than two
// channels, a block shorter than its header, and a samples-per-block count
// outside what one block holds.
status_t WAVDecoder::configureMsAdpcm() {
    const int channels = mWavInfo->numChannels;
    if (channels > 2) return UNKNOWN_ERROR;
    const int held = omx_msadpcm_block_frames(channels, mWavInfo->blockAlign);
    if (held < 2 || mWavInfo->samplesPerBlock < 2 || mWavInfo->samplesPerBlock > held) {
        return UNKNOWN_ERROR;
    }
    status_t err = createAdpcmWorkRecord();
    if (err != OK) return err;
    if (mMsAdpcm == nullptr) {
        mMsAdpcm = new (std::nothrow) MSADPCM_PRIVATE();
        if (mMsAdpcm == nullptr) return UNKNOWN_ERROR;
        if (omx_msadpcm_dec_init(mPcm, mMsAdpcm) != 0) return UNKNOWN_ERROR;
    }
    mChunkSize = mWavInfo->blockAlign;
    return OK;
}

size_t WAVDecoder::maxOutputBytesMsAdpcm() const {
    return 2 * static_cast<size_t>(mMsAdpcm->channels) * mMsAdpcm->samplesPerBlock;
}

// A shorter last block is decoded with its missing bytes as zero codes and
// only the frames its own bytes hold are handed out.
size_t WAVDecoder::convertMsAdpcm(const uint8_t* chunk, size_t length, uint8_t* out) {
    const size_t blockBytes = mMsAdpcm->blockAlign;
    size_t frames = mMsAdpcm->samplesPerBlock;
    if (length < blockBytes) {
        const size_t held = omx_msadpcm_block_frames(mMsAdpcm->channels, static_cast<int>(length));
        if (held < 2) return 0;
        if (held < frames) frames = held;
        memcpy(mMsAdpcm->block, chunk, length);
        memset(mMsAdpcm->block + length, 0, blockBytes - length);
    } else {
        memcpy(mMsAdpcm->block, chunk, blockBytes);
    }
    omx_msadpcm_decode_block(mMsAdpcm);
    const size_t bytes = 2 * frames * mMsAdpcm->channels;
    memcpy(out, mMsAdpcm->samples, bytes);
    return bytes;
}

}  // namespace android
