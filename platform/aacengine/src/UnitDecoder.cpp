// Decodes one access unit per call from a buffer that may hold several.
//
// The codec takes the rest of the caller's buffer as one packet and decodes
// it unit by unit; each frame's pkt_size is the number of bytes that were
// left at that unit's start. The end of the current unit is therefore known
// once the next frame is decoded: it is decoded ahead, kept, and handed out
// by the next call when that call starts where the kept frame's unit starts.
// Without a next frame the unit took the whole rest.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>

#include "EngineState.h"
#include "HeaderConfig.h"
#include "aacengine/AacEngineUnits.h"

namespace {

const int32_t kFrameLength = 1024;
const int32_t kObjectTypeSbr = 5;
const int32_t kObjectTypePs = 29;

bool isCoreObjectType(int32_t type) { return type == 2 || type == 4; }

AVFrame* currentFrame(tDec_Int_File* s) { return s->frames[s->currentFrame]; }

AVFrame* otherFrame(tDec_Int_File* s) { return s->frames[1 - s->currentFrame]; }

bool aheadMatches(const tDec_Int_File* s, const uint8_t* start, int32_t remaining) {
    const size_t prefix = remaining < 8 ? static_cast<size_t>(remaining) : 8;
    return s->aheadHeld && s->aheadStart == start && s->aheadRemaining == remaining &&
           std::memcmp(s->aheadPrefix, start, prefix) == 0;
}

// Copies the bytes into the unit buffer, zeroes the padding the codec's
// reader may look at, and points the packet at it. A buffer the codec still
// holds a reference to is left to it and a new one taken.
bool stageUnit(tDec_Int_File* s, const uint8_t* start, int32_t remaining) {
    const size_t needed = static_cast<size_t>(remaining) + AV_INPUT_BUFFER_PADDING_SIZE;
    AVBufferRef* buffer = s->unitBuffer;
    if (buffer == nullptr || buffer->size < needed || !av_buffer_is_writable(buffer)) {
        size_t capacity = needed;
        if (buffer != nullptr) {
            // Growing by at least half keeps the allocations few on a stream
            // of slowly growing units.
            const size_t kept =
                buffer->size < needed ? buffer->size + buffer->size / 2 : buffer->size;
            capacity = kept > needed ? kept : needed;
        }
        av_buffer_unref(&s->unitBuffer);
        s->unitBuffer = av_buffer_alloc(capacity);
        buffer = s->unitBuffer;
        if (buffer == nullptr) {
            return false;
        }
    }
    std::memcpy(buffer->data, start, static_cast<size_t>(remaining));
    std::memset(buffer->data + remaining, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    s->packet->buf = buffer;
    s->packet->data = buffer->data;
    s->packet->size = remaining;
    return true;
}

// Hands the whole rest of the buffer to the codec and takes its first frame.
bool decodeFresh(tDec_Int_File* s, const uint8_t* start, int32_t remaining) {
    if (s->aheadHeld) {
        // The caller left the previous buffer before its end: drop what the
        // codec still holds of it.
        avcodec_flush_buffers(s->codec);
        s->aheadHeld = false;
    }
    if (!stageUnit(s, start, remaining)) {
        return false;
    }
    const int sent = avcodec_send_packet(s->codec, s->packet);
    // The packet only lends the engine's reference; the codec took its own.
    s->packet->buf = nullptr;
    s->packet->data = nullptr;
    s->packet->size = 0;
    if (sent < 0) {
        return false;
    }
    AVFrame* frame = currentFrame(s);
    av_frame_unref(frame);
    return avcodec_receive_frame(s->codec, frame) == 0;
}

// Decodes the next unit of the packet, if any, and returns the current
// unit's size.
int32_t measureUnit(tDec_Int_File* s, const uint8_t* start, int32_t remaining) {
    AVFrame* ahead = otherFrame(s);
    av_frame_unref(ahead);
    if (avcodec_receive_frame(s->codec, ahead) != 0) {
        return remaining;
    }
    // Bytes the codec took before the next frame's unit: the current unit,
    // and any unit before it that yielded no frame.
    const int64_t unitBytes = static_cast<int64_t>(remaining) - ahead->pkt_size;
    if (unitBytes <= 0 || unitBytes >= remaining) {
        // Not the codec behaviour this relies on: give up the split rather
        // than guess, and drop what the codec holds.
        av_frame_unref(ahead);
        avcodec_flush_buffers(s->codec);
        return remaining;
    }
    s->aheadHeld = true;
    s->aheadStart = start + unitBytes;
    s->aheadRemaining = remaining - static_cast<int32_t>(unitBytes);
    const size_t prefix = s->aheadRemaining < 8 ? static_cast<size_t>(s->aheadRemaining) : 8;
    std::memcpy(s->aheadPrefix, s->aheadStart, prefix);
    return static_cast<int32_t>(unitBytes);
}

int32_t bitRateOf(int32_t sampleRate, int32_t unitBytes, int32_t upsamplingFactor) {
    const int64_t rate =
        ((static_cast<int64_t>(sampleRate) * unitBytes * 8) >> 10) >> (upsamplingFactor - 1);
    return rate > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rate);
}

// The first frame confirms or corrects what configuration announced.
void takeFirstFrame(tAacDecoderExternal* ext, tDec_Int_File* s, const AVFrame* frame) {
    const int32_t factor = frame->nb_samples > kFrameLength ? 2 : 1;
    const int32_t channels = frame->ch_layout.nb_channels;
    tAacStreamConfig* config = &s->config;
    if (factor == 1 && isCoreObjectType(config->extendedObjectType)) {
        // SBR was assumed and not found.
        PVMP4AudioDecoderDisableAacPlus(ext, s);
    }
    if (factor == 2 && isCoreObjectType(config->extendedObjectType)) {
        config->extendedObjectType = kObjectTypeSbr;
    }
    if (factor == 2 && config->channels == 1 && channels == 2) {
        config->extendedObjectType = kObjectTypePs;
    }
    ext->outputSampleRate = frame->sample_rate;
    ext->upsamplingFactor = factor;
    ext->streamChannels = channels;
    ext->frameLength = kFrameLength;
    ext->audioObjectType = config->audioObjectType;
    ext->extendedObjectType = config->extendedObjectType;
    s->awaitingFirstFrame = false;
}

// Steps over the ADTS header at the read position, or of the next frame
// when the position holds none, and limits the unit to that frame's raw data
// block, so that the codec never reads into the next header.
int32_t enterAdtsFrame(tAacDecoderExternal* ext, int32_t* rawBytes) {
    const int32_t length = ext->inputLength - ext->inputUsedBytes;
    tAacAdtsHeader header;
    const int32_t offset =
        aacFindAdtsFrame(ext->inputBuffer + ext->inputUsedBytes, length, &header);
    if (offset < 0) {
        return AAC_ENGINE_RESYNC;
    }
    const int32_t available = length - offset;
    if (header.headerBytes >= available) {
        ext->inputUsedBytes = ext->inputLength;
        return AAC_ENGINE_INCOMPLETE;
    }
    const int32_t frameBytes = header.frameBytes < available ? header.frameBytes : available;
    if (header.rawDataBlocks != 1) {
        // A frame of several raw data blocks is not taken apart: it is skipped.
        ext->inputUsedBytes += offset + frameBytes;
        return AAC_ENGINE_INVALID;
    }
    ext->inputUsedBytes += offset + header.headerBytes;
    *rawBytes = frameBytes - header.headerBytes;
    return AAC_ENGINE_SUCCESS;
}

}  // namespace

int32_t aacEngineDecodeUnit(tAacDecoderExternal* ext, void* state, tAacDecodedUnit* unit) {
    tDec_Int_File* s = engineState(state);
    if (ext->inputBuffer == nullptr || ext->inputUsedBytes < 0 || ext->inputUsedBits != 0) {
        return AAC_ENGINE_INVALID;
    }
    if (!s->configured) {
        const int32_t status = aacEngineConfigureFromHeader(ext, s);
        if (status != AAC_ENGINE_SUCCESS) {
            return status;
        }
    }
    if (ext->inputUsedBytes >= ext->inputLength) {
        return AAC_ENGINE_INCOMPLETE;
    }
    int32_t remaining = ext->inputLength - ext->inputUsedBytes;
    if (s->framing == AAC_FRAMING_ADTS) {
        const int32_t status = enterAdtsFrame(ext, &remaining);
        if (status != AAC_ENGINE_SUCCESS) {
            return status;
        }
    }
    const uint8_t* start = ext->inputBuffer + ext->inputUsedBytes;

    if (aheadMatches(s, start, remaining)) {
        s->currentFrame = 1 - s->currentFrame;
        s->aheadHeld = false;
    } else if (!decodeFresh(s, start, remaining)) {
        return AAC_ENGINE_INVALID;
    }
    const AVFrame* frame = currentFrame(s);
    const int32_t unitBytes = measureUnit(s, start, remaining);
    if (frame->format != AV_SAMPLE_FMT_FLTP || frame->ch_layout.nb_channels < 1 ||
        frame->nb_samples < 1 || frame->nb_samples > kAacMaxFramePairs) {
        ext->inputUsedBytes += unitBytes;
        return AAC_ENGINE_INVALID;
    }

    unit->firstFrame = s->awaitingFirstFrame;
    if (s->awaitingFirstFrame) {
        takeFirstFrame(ext, s, frame);
    }
    ext->inputUsedBytes += unitBytes;
    ext->bitRate = bitRateOf(ext->outputSampleRate, unitBytes, ext->upsamplingFactor == 2 ? 2 : 1);
    ++s->frameCounter;

    unit->channels = frame->ch_layout.nb_channels;
    unit->samples = frame->nb_samples;
    unit->planes = reinterpret_cast<const float* const*>(frame->extended_data);
    unit->layout = &frame->ch_layout;
    return AAC_ENGINE_SUCCESS;
}

tAacChannelPosition aacEngineChannelPosition(const tAacDecodedUnit* unit, int32_t channel) {
    const auto* layout = static_cast<const AVChannelLayout*>(unit->layout);
    switch (av_channel_layout_channel_from_index(layout, static_cast<unsigned>(channel))) {
        case AV_CHAN_FRONT_LEFT:
            return AAC_CHANNEL_FRONT_LEFT;
        case AV_CHAN_FRONT_RIGHT:
            return AAC_CHANNEL_FRONT_RIGHT;
        case AV_CHAN_FRONT_CENTER:
            return AAC_CHANNEL_FRONT_CENTRE;
        case AV_CHAN_LOW_FREQUENCY:
            return AAC_CHANNEL_LFE;
        default:
            return AAC_CHANNEL_OTHER;
    }
}

int32_t aacEngineFindChannel(const tAacDecodedUnit* unit, tAacChannelPosition position) {
    for (int32_t channel = 0; channel < unit->channels; ++channel) {
        if (aacEngineChannelPosition(unit, channel) == position) {
            return channel;
        }
    }
    return -1;
}
