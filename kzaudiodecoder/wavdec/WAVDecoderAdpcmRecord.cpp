#include <new>

#include "wavdec/AdpcmWorkRecord.h"
#include "wavdec/WAVDecoder.h"

namespace android {

// Both ADPCM formats share one work record, made once when the description
// is taken up.
status_t WAVDecoder::createAdpcmWorkRecord() {
    if (mPcm == nullptr) {
        mPcm = new (std::nothrow) tPCM();
        if (mPcm == nullptr) return UNKNOWN_ERROR;
    }
    mPcm->channels = mWavInfo->numChannels;
    mPcm->bitsPerSample = mWavInfo->bitsPerSample;
    mPcm->dataLength = 0x7fffffff;
    mPcm->numChannels = static_cast<uint8_t>(mWavInfo->numChannels);
    mPcm->blockAlign = mWavInfo->blockAlign;
    mPcm->samplesPerBlock = mWavInfo->samplesPerBlock;
    return OK;
}

}  // namespace android
