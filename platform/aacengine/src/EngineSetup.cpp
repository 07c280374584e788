// Life cycle of one stream: the state block, configuration, reset and release.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstring>

#include "AscParser.h"
#include "CodecConfig.h"
#include "EngineState.h"
#include "HeaderConfig.h"
#include "aacengine/AacDecoderExternal.h"
#include "aacengine/AacEngineRelease.h"

namespace {

// The float decoder: it is the one an ffmpeg decode uses, so the output
// matches that reference exactly, and it is twice as fast as the fixed-point
// one on this class of machine.
const char kCodecName[] = "aac";
const int32_t kFrameLength = 1024;
const int kSilencedLogOffset = 1000;

void releaseCodec(tDec_Int_File* s) {
    avcodec_free_context(&s->codec);
    av_packet_free(&s->packet);
    av_buffer_unref(&s->unitBuffer);
    av_frame_free(&s->frames[0]);
    av_frame_free(&s->frames[1]);
    av_freep(&s->configBytes);
    s->aheadHeld = false;
    s->configured = false;
}

// Keeps the bytes of the parsed configuration and makes the bit positions
// of the decision count from the first of them.
bool keepConfigBytes(tDec_Int_File* s, const uint8_t* data, int64_t startBit) {
    const int64_t firstByte = startBit >> 3;
    const size_t length = static_cast<size_t>(((s->config.endBit + 7) >> 3) - firstByte);
    s->configBytes = static_cast<uint8_t*>(av_malloc(length));
    if (s->configBytes == nullptr) {
        return false;
    }
    std::memcpy(s->configBytes, data + firstByte, length);
    const int64_t shift = firstByte * 8;
    s->configStartBit = startBit - shift;
    tAacStreamConfig* config = &s->config;
    config->gaStartBit -= shift;
    config->gaEndBit -= shift;
    config->pceAlignBit -= shift;
    config->pceResumeBit -= shift;
    config->endBit -= shift;
    return true;
}

// Opens the codec on a configuration equivalent to the engine's current
// decision, with no history.
bool openCodec(tDec_Int_File* s) {
    avcodec_free_context(&s->codec);
    const AVCodec* codec = avcodec_find_decoder_by_name(kCodecName);
    if (codec == nullptr) {
        return false;
    }
    s->codec = avcodec_alloc_context3(codec);
    if (s->codec == nullptr) {
        return false;
    }
    // The engine reports through its statuses only: the codec's messages
    // are pushed below every level a process would print.
    s->codec->log_level_offset = kSilencedLogOffset;
    const int32_t capacity =
        static_cast<int32_t>((s->config.endBit - s->configStartBit + 7) >> 3) + kCodecConfigSlack;
    s->codec->extradata = static_cast<uint8_t*>(
        av_mallocz(static_cast<size_t>(capacity) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (s->codec->extradata == nullptr) {
        return false;
    }
    s->codec->extradata_size = aacBuildCodecConfig(s->configBytes, s->configStartBit, &s->config,
                                                   s->codec->extradata, capacity);
    return avcodec_open2(s->codec, codec, nullptr) == 0;
}

bool prepareCodec(tDec_Int_File* s, const uint8_t* data, int64_t startBit) {
    s->packet = av_packet_alloc();
    s->frames[0] = av_frame_alloc();
    s->frames[1] = av_frame_alloc();
    return s->packet != nullptr && s->frames[0] != nullptr && s->frames[1] != nullptr &&
           keepConfigBytes(s, data, startBit) && openCodec(s);
}

void setPosition(tAacDecoderExternal* ext, int64_t bit) {
    ext->inputUsedBytes = static_cast<int32_t>(bit >> 3);
    ext->inputUsedBits = static_cast<int32_t>(bit & 7);
}

// Parses the AudioSpecificConfig at bit `startBit` of `data`, opens the
// codec on it and writes what configuration reports to the record. The
// stream then takes raw access units.
int32_t configureStream(tAacDecoderExternal* ext, tDec_Int_File* s, const uint8_t* data,
                        int32_t length, int64_t startBit, int64_t* stopBit) {
    releaseCodec(s);
    const int32_t status =
        aacParseAudioSpecificConfig(data, length, startBit, s->aacPlusEnabled, &s->config, stopBit);
    if (status != AAC_ENGINE_SUCCESS) {
        return status;
    }
    if (!prepareCodec(s, data, startBit)) {
        releaseCodec(s);
        return AAC_ENGINE_INVALID;
    }
    s->configured = true;
    s->framing = AAC_FRAMING_RAW;
    s->awaitingFirstFrame = true;
    if (!s->config.sbrEnabled) {
        s->aacPlusEnabled = false;
        ext->aacPlusEnabled = false;
    }
    ext->frameLength = kFrameLength;
    ext->streamChannels = 2;
    ext->outputSampleRate = s->config.outputSampleRate;
    ext->upsamplingFactor = s->config.upsamplingFactor;
    ext->multichannelStream = s->config.multichannel;
    return AAC_ENGINE_SUCCESS;
}

}  // namespace

int32_t aacEngineConfigureFromHeader(tAacDecoderExternal* ext, tDec_Int_File* s) {
    if (ext->inputBuffer == nullptr || ext->inputUsedBytes < 0 ||
        ext->inputUsedBytes >= ext->inputLength) {
        return AAC_ENGINE_RESYNC;
    }
    const uint8_t* data = ext->inputBuffer + ext->inputUsedBytes;
    const int32_t length = ext->inputLength - ext->inputUsedBytes;
    uint8_t config[kAacHeaderConfigCapacity];
    int32_t configBytes = 0;
    int32_t skipped = aacAdifToConfig(data, length, config, &configBytes);
    tAacFraming framing = AAC_FRAMING_ADIF;
    if (skipped == 0) {
        tAacAdtsHeader header;
        skipped = aacFindAdtsFrame(data, length, &header);
        if (skipped < 0) {
            return AAC_ENGINE_RESYNC;
        }
        if (!aacAdtsToConfig(&header, config, &configBytes)) {
            return AAC_ENGINE_INVALID;
        }
        framing = AAC_FRAMING_ADTS;
    }
    int64_t stopBit = 0;
    const int32_t status = configureStream(ext, s, config, configBytes, 0, &stopBit);
    if (status != AAC_ENGINE_SUCCESS) {
        return status;
    }
    s->framing = framing;
    ext->inputUsedBytes += skipped;
    ext->inputUsedBits = 0;
    return AAC_ENGINE_SUCCESS;
}

extern "C" {

uint32_t PVMP4AudioDecoderGetMemRequirements(void) { return sizeof(tDec_Int_File); }

int32_t PVMP4AudioDecoderInitLibrary(tAacDecoderExternal* ext, void* state) {
    if (ext == nullptr || state == nullptr) {
        return AAC_ENGINE_INVALID;
    }
    std::memset(state, 0, sizeof(tDec_Int_File));
    engineState(state)->aacPlusEnabled = ext->aacPlusEnabled;
    ext->upsamplingFactor = 1;
    ext->inputUsedBytes = 0;
    ext->outputSampleRate = 0;
    ext->bitRate = 0;
    ext->streamChannels = 0;
    ext->multichannelStream = false;
    return AAC_ENGINE_SUCCESS;
}

int32_t PVMP4AudioDecoderConfig(tAacDecoderExternal* ext, void* state) {
    tDec_Int_File* s = engineState(state);
    if (ext->inputUsedBytes < 0 || ext->inputUsedBits < 0 || ext->inputUsedBits > 7) {
        return AAC_ENGINE_INVALID;
    }
    const int64_t startBit = static_cast<int64_t>(ext->inputUsedBytes) * 8 + ext->inputUsedBits;
    int64_t stopBit = 0;
    const int32_t status =
        configureStream(ext, s, ext->inputBuffer, ext->inputLength, startBit, &stopBit);
    setPosition(ext,
                status == AAC_ENGINE_SUCCESS ? (stopBit + 7) & ~static_cast<int64_t>(7) : stopBit);
    return status;
}

void PVMP4AudioDecoderResetBuffer(void* state) {
    tDec_Int_File* s = engineState(state);
    if (!s->configured) {
        return;
    }
    // A codec opened anew has no history at all (overlap halves, window
    // shapes, prediction and SBR state), and keeps the SBR choice made so
    // far through the configuration it is handed.
    s->aheadHeld = false;
    s->awaitingFirstFrame = true;
    if (!openCodec(s)) {
        releaseCodec(s);
    }
}

void PVMP4AudioDecoderDisableAacPlus(tAacDecoderExternal* ext, void* state) {
    tDec_Int_File* s = engineState(state);
    if (s->aacPlusEnabled && ext->aacPlusEnabled) {
        s->aacPlusEnabled = false;
        ext->aacPlusEnabled = false;
        s->config.sbrEnabled = false;
        ext->upsamplingFactor = 1;
        ext->outputSampleRate = s->config.coreSampleRate;
    }
}

}  // extern "C"

void kzAacEngineReleaseState(void* state) { releaseCodec(engineState(state)); }
