#include <algorithm>
#include <iterator>

#include "common/LittleEndian.h"
#include "wmadec/WmaStreamLayer.h"

namespace android {

namespace {

// Where the fields of each accepted tag lie in the decoder information.
struct DecoderInfoLayout {
    uint16_t tag;
    uint32_t minLength;
    uint32_t encodeOptOffset;
    bool maskInRecord;        // the speaker mask is read from bytes 20 to 23
    bool allowsFivePointOne;  // a derived mask may be 5.1
};

const DecoderInfoLayout kLayouts[] = {
    {0x0160, 22, 20, false, false},
    {0x0161, 28, 22, false, true},
    {0x0162, 36, 32, true, false},
    {0x0163, 36, 32, true, false},
};

// Speaker masks derived from the channel count for versions 1 and 2.
struct ChannelMask {
    uint16_t channels;
    uint32_t mask;
    bool fivePointOne;
};

const ChannelMask kChannelMasks[] = {
    {1, 0x4, false},  // front centre
    {2, 0x3, false},  // front left and right
    {6, 0x3F, true},  // 5.1
};

constexpr uint32_t kMaskOffset = 20;

using android::readLe16;
using android::readLe32;

}  // namespace

uint32_t wma_LoadDecInf(tWMAFileHdrStateInternal* record, const uint8_t* info, uint32_t length) {
    if (record == nullptr || info == nullptr) return kWmaFileBadArgument;
    // The tag itself needs two bytes.
    if (length < 2) return kWmaFileFailed;

    record->wFormatTag = readLe16(info);
    const DecoderInfoLayout* layout =
        std::find_if(std::begin(kLayouts), std::end(kLayouts),
                     [record](const DecoderInfoLayout& l) { return l.tag == record->wFormatTag; });
    if (layout == std::end(kLayouts)) return kWmaFileFailed;
    if (length < layout->minLength) return kWmaFileFailed;

    record->nChannels = readLe16(info + 2);
    record->nSamplesPerSec = readLe32(info + 4);
    record->nAvgBytesPerSec = readLe32(info + 8);
    record->nBlockAlign = readLe16(info + 12);
    record->nValidBitsPerSample = readLe16(info + 14);
    record->wEncodeOpt = readLe16(info + layout->encodeOptOffset);

    if (layout->maskInRecord) {
        record->nChannelMask = readLe32(info + kMaskOffset);
        return kWmaFileOk;
    }
    for (const ChannelMask& m : kChannelMasks) {
        if (m.channels == record->nChannels && (!m.fivePointOne || layout->allowsFivePointOne)) {
            record->nChannelMask = m.mask;
            return kWmaFileOk;
        }
    }
    return kWmaFileFailed;
}

void WMAFormat2PCMFormat(const WMAFormat* wma, PCMFormat* pcm) {
    pcm->nSamplesPerSec = wma->nSamplesPerSec;
    pcm->nChannels = wma->nChannels;
    pcm->nChannelMask = wma->nChannelMask;
    pcm->nValidBitsPerSample = wma->nValidBitsPerSample;
    pcm->cbPCMContainerSize = (wma->nValidBitsPerSample + 7u) / 8u;
    pcm->sampleKind = kPcmSampleInteger;
}

}  // namespace android
