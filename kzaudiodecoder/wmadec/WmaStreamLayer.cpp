#include "wmadec/WmaStreamLayer.h"

#include <cstdio>
#include <new>

#include "wmadec/WmaInputStaging.h"

namespace android {

namespace {

// The core counts time in 100 ns ticks.
constexpr int64_t kTicksPerMicrosecond = 10;

WMAFormat wmaFormatOf(const tWMAFileHdrStateInternal* record) {
    WMAFormat format{};
    format.wFormatTag = record->wFormatTag;
    format.nChannels = record->nChannels;
    format.nSamplesPerSec = record->nSamplesPerSec;
    format.nAvgBytesPerSec = record->nAvgBytesPerSec;
    format.nBlockAlign = static_cast<uint16_t>(record->nBlockAlign);
    format.nValidBitsPerSample = record->nValidBitsPerSample;
    format.nChannelMask = record->nChannelMask;
    format.wEncodeOpt = record->wEncodeOpt;
    return format;
}

void traceFormat(const WMAFormat& f) {
    printf("wFormatTag %u ", f.wFormatTag);
    printf("nChannels %u ", f.nChannels);
    printf("nSamplesPerSec %u ", f.nSamplesPerSec);
    printf("nAvgBytesPerSec %u ", f.nAvgBytesPerSec);
    printf("nBlockAlign %u ", f.nBlockAlign);
    printf("nValidBitsPerSample %u ", f.nValidBitsPerSample);
    printf("nChannelMask %u ", f.nChannelMask);
    printf("wEncodeOpt %u ", f.wEncodeOpt);
    printf("cbPCMContainerSize %u ", f.nValidBitsPerSample / 8u);
    printf("nValidBitsPerSample %u ", f.nValidBitsPerSample);
}

// Gives the next staged chunk, or the end of the input, to the core.
// Nothing is passed when the staging step had nothing to stage.
AudecStatus feedCore(tWMAFileHdrStateInternal* record, tPVWMADecoderExternal* ext) {
    const uint32_t staged = WMADataGetInput(ext);
    if (staged == kWmaInputDiscarded) return kAudecOk;
    if (staged == kWmaInputNoData) {
        return audecInput(record->audecHandle, ext->stagingBuffer, 0, 0, 1, 0, 0,
                          &record->audecState, nullptr);
    }
    // A payload's time goes with its first block, so that the core can give
    // its PCM the time it belongs to on the track.
    const bool startsPayload = staged == kWmaInputNewBlock &&
                               ext->payloadLength - ext->payloadRemaining == ext->stagedLength;
    const bool timed = startsPayload && ext->inputTimed != 0;
    if (timed) ext->inputTimed = 0;
    return audecInput(record->audecHandle, ext->stagingBuffer, ext->stagedLength,
                      staged == kWmaInputNewBlock ? 1 : 0, 0, timed ? 1 : 0,
                      timed ? ext->inputTimeUs * kTicksPerMicrosecond : 0, &record->audecState,
                      nullptr);
}

// After a core failure decoding moves on at the next block: what is left of
// the damaged one is dropped, the core starts afresh and the layer decodes
// again. The step returns without feeding the core, so input that ran out
// here is not taken for the end of the stream.
void resumeAfterCoreFailure(tWMAFileHdrStateInternal* record, tPVWMADecoderExternal* ext) {
    WMADataSkipRestOfBlock(ext);
    audecReset(record->audecHandle);
    record->audecState = kAudecStateInput;
    record->parse_state = kWmaParseDecoding;
}

}  // namespace

uint32_t WMAFileDecodeCreate(tWMAFileHdrStateInternal** handle) {
    if (handle == nullptr) return kWmaFileBadArgument;
    if (*handle != nullptr) WMAFileDecodeClose(handle);
    tWMAFileHdrStateInternal* record = new (std::nothrow) tWMAFileHdrStateInternal();
    if (record == nullptr) return kWmaFileFailed;
    record->parse_state = kWmaParseCreated;
    *handle = record;
    return kWmaFileOk;
}

int32_t WMAFileDecodeInitEx(tWMAFileHdrStateInternal* record, PCMFormat* pcm,
                            tPVWMADecoderExternal* ext) {
    if (record == nullptr || pcm == nullptr) return kWmaFileBadArgument;
    if (wma_LoadDecInf(record, ext->inputBuffer, ext->inputLength) != kWmaFileOk) {
        return kWmaFileFailed;
    }

    // A second initialisation replaces the first core instance.
    audecDelete(record->audecHandle);
    record->audecHandle = audecNew(nullptr, 0);
    if (record->audecHandle == nullptr) return kWmaFileFailed;

    const WMAFormat format = wmaFormatOf(record);
    ext->blockAlign = format.nBlockAlign;
    traceFormat(format);
    WMAFormat2PCMFormat(&format, pcm);

    const PlayerInfo player{};
    const AudecStatus status =
        audecInit(record->audecHandle, &format, pcm, &player, &record->audecState, nullptr);
    if (status < 0) return status;
    if (status > 0) return kWmaFileFailed;

    printf("--->the state init\n");
    record->parse_state = kWmaParseDecoding;
    record->audecState = kAudecStateInput;
    printf("after  ->>>init pInt->audecState is %d\n", static_cast<int>(record->audecState));
    return kWmaFileOk;
}

uint32_t WMAFileDecodeData(tWMAFileHdrStateInternal* record, tPVWMADecoderExternal* ext) {
    if (record == nullptr || record->audecHandle == nullptr) return kWmaFileBadArgument;
    printf("pInt->parse_state is %d and pInt->audecState is %d\n",
           static_cast<int>(record->parse_state), static_cast<int>(record->audecState));

    if (record->parse_state == kWmaParseCoreFailed) {
        resumeAfterCoreFailure(record, ext);
        return kWmaFileOk;
    }
    if (record->parse_state != kWmaParseDecoding) return kWmaFileBadArgument;

    AudecStatus status = kAudecOk;
    // A core may write the count of samples ready whatever its state; the
    // layer pulls by state alone and does not use the count.
    uint32_t samplesReady = 0;
    switch (record->audecState) {
        case kAudecStateInput:
            status = feedCore(record, ext);
            break;
        case kAudecStateDecode:
            status = audecDecode(record->audecHandle, &samplesReady, &record->audecState, nullptr);
            break;
        default:  // done, or PCM waits for a pull
            break;
    }
    if (status < 0) {
        record->parse_state = kWmaParseCoreFailed;
        return kWmaFileFailed;
    }
    if (status == kAudecEndOfStream) return kWmaFileCoreDone;
    return record->audecState == kAudecStateDone ? kWmaFileCoreDone : kWmaFileOk;
}

uint32_t WMAFileGetPCM(tWMAFileHdrStateInternal* record, int16_t* destination,
                       uint32_t maxSamples) {
    if (record == nullptr || record->audecHandle == nullptr || destination == nullptr) return 0;
    if (record->audecState != kAudecStatePCM) return 0;

    uint32_t count = 0;
    int64_t timeStamp = kWmaNoTime;
    const AudecStatus status = audecGetPCM(record->audecHandle, maxSamples, &count, destination,
                                           maxSamples, nullptr, &timeStamp, &record->audecState);
    record->pcmTimeStamp = status >= 0 && count > 0 ? timeStamp : kWmaNoTime;
    if (status < 0) {
        record->parse_state = kWmaParseCoreFailed;
        record->audecState = kAudecStateInput;
        audecReset(record->audecHandle);
        return 0;
    }
    if (count == 0) record->audecState = kAudecStateDecode;
    return count;
}

uint32_t WMAFileReset(tWMAFileHdrStateInternal* record) {
    if (record == nullptr || record->audecHandle == nullptr) return kWmaFileBadArgument;
    const AudecStatus status = audecReset(record->audecHandle);
    record->audecState = kAudecStateInput;
    return status != 0 ? kWmaFileFailed : kWmaFileOk;
}

uint32_t WMAFileDecodeClose(tWMAFileHdrStateInternal** handle) {
    if (handle == nullptr || *handle == nullptr) return kWmaFileBadArgument;
    audecDelete((*handle)->audecHandle);
    delete *handle;
    *handle = nullptr;
    return kWmaFileOk;
}

}  // namespace android
