#include "wavdec/AdpcmWorkRecord.h"

#include "wavdec/WavInfo.h"

namespace android {

void fillAdpcmWorkRecord(const WavInfo& info, tPCM* pcm) {
    pcm->channels = info.numChannels;
    pcm->bitsPerSample = info.bitsPerSample;
    // The data length is not known ahead; the block budget is the largest.
    pcm->dataLength = 0x7fffffff;
    pcm->numChannels = static_cast<uint8_t>(info.numChannels);
    pcm->blockAlign = info.blockAlign;
    pcm->samplesPerBlock = info.samplesPerBlock;
}

}  // namespace android
