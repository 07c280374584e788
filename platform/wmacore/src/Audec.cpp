// The core's operations over one libavcodec decoder: blocks gathered from the
// staged chunks go to the decoder one at a time, and each decoded frame is
// handed out in pulls of at most the requested length.
#include "wmacore/audec.h"

#include <string.h>

#include <new>

#include "BlockGatherer.h"
#include "CodecSetup.h"
#include "pcmconvert/FloatPlanesToS16.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

namespace {

constexpr int64_t kTicksPerSecond = 10000000;  // time stamps count 100 ns
constexpr int64_t kNoTime = -1;

}  // namespace

struct AudecInstance {
    bool initialised = false;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;            // the decoded frame being handed out
    AVPacket* packet = nullptr;          // one block, referring to blockBuffer
    AVBufferRef* blockBuffer = nullptr;  // the gathering area, padded for the decoder
    BlockGatherer gatherer{};
    int64_t openBlockTime = AV_NOPTS_VALUE;  // time of the first block in the area
    bool framePending = false;
    uint32_t frameOffset = 0;  // samples per channel of frame already handed out
    bool inputEnded = false;
    bool draining = false;  // the decoder was told that no more blocks come
};

namespace {

void releaseCodec(AudecInstance* instance) {
    avcodec_free_context(&instance->codec);
    av_frame_free(&instance->frame);
    av_packet_free(&instance->packet);
    av_buffer_unref(&instance->blockBuffer);
    instance->initialised = false;
}

void dropStream(AudecInstance* instance) {
    gathererClear(&instance->gatherer);
    instance->openBlockTime = AV_NOPTS_VALUE;
    av_frame_unref(instance->frame);
    instance->framePending = false;
    instance->frameOffset = 0;
    instance->inputEnded = false;
    instance->draining = false;
}

uint32_t samplesPending(const AudecInstance* instance) {
    if (!instance->framePending) return 0;
    return static_cast<uint32_t>(instance->frame->nb_samples) - instance->frameOffset;
}

// Takes the next frame the decoder holds. True when one came; *ended when the
// decoder has given everything after the end of input.
AudecStatus receiveFrame(AudecInstance* instance, bool* gotFrame, bool* ended) {
    *gotFrame = false;
    *ended = false;
    const int result = avcodec_receive_frame(instance->codec, instance->frame);
    if (result == AVERROR(EAGAIN)) return kAudecOk;
    if (result == AVERROR_EOF) {
        *ended = true;
        return kAudecOk;
    }
    if (result < 0) return kAudecErrBrokenBlock;
    if (instance->frame->nb_samples <= 0) {
        av_frame_unref(instance->frame);
        return kAudecOk;
    }
    *gotFrame = true;
    instance->framePending = true;
    instance->frameOffset = 0;
    return kAudecOk;
}

// Hands the block at the start of the gathering area to the decoder.
// What follows the block in the area is read as the decoder's padding: the
// next block's bytes when the chunk went on, as in a packet of several
// blocks, otherwise zeros, as after the end of a packet.
AudecStatus sendBlock(AudecInstance* instance) {
    BlockGatherer& gatherer = instance->gatherer;
    const uint32_t paddingEnd = gatherer.blockSize + AV_INPUT_BUFFER_PADDING_SIZE;
    if (gatherer.filled < paddingEnd) {
        memset(gatherer.area + gatherer.filled, 0, paddingEnd - gatherer.filled);
    }
    AVPacket* packet = instance->packet;
    packet->pts = instance->openBlockTime;
    instance->openBlockTime = AV_NOPTS_VALUE;
    const int result = avcodec_send_packet(instance->codec, packet);
    gathererConsumeBlock(&instance->gatherer);
    return result < 0 ? kAudecErrBrokenBlock : kAudecOk;
}

}  // namespace

AudecInstance* audecNew(void* memory, int32_t memorySize) {
    if (memory != nullptr || memorySize != 0) return nullptr;
    return new (std::nothrow) AudecInstance;
}

AudecStatus audecInit(AudecInstance* instance, const WMAFormat* wmaFormat,
                      const PCMFormat* pcmFormat, const PlayerInfo* playerInfo, AudecState* state,
                      void* /*context*/) {
    if (instance == nullptr || wmaFormat == nullptr || pcmFormat == nullptr || state == nullptr) {
        return kAudecErrInvalidArg;
    }
    if (instance->initialised) return kAudecErrBadState;
    AudecStatus status = checkFormats(*wmaFormat, *pcmFormat, playerInfo);
    if (status != kAudecOk) return status;
    status = openCodec(*wmaFormat, &instance->codec);
    if (status != kAudecOk) return status;

    const uint32_t blockSize = wmaFormat->nBlockAlign;
    instance->frame = av_frame_alloc();
    instance->packet = av_packet_alloc();
    instance->blockBuffer =
        av_buffer_allocz(blockSize + kGatherCarryBytes + AV_INPUT_BUFFER_PADDING_SIZE);
    if (instance->frame == nullptr || instance->packet == nullptr ||
        instance->blockBuffer == nullptr) {
        releaseCodec(instance);
        return kAudecErrOutOfMemory;
    }
    // The packet keeps its own reference to the area, so that handing it to
    // the decoder takes a reference rather than a copy of the block.
    instance->packet->buf = av_buffer_ref(instance->blockBuffer);
    if (instance->packet->buf == nullptr) {
        releaseCodec(instance);
        return kAudecErrOutOfMemory;
    }
    instance->packet->data = instance->blockBuffer->data;
    instance->packet->size = static_cast<int>(blockSize);
    gathererInit(&instance->gatherer, instance->blockBuffer->data, blockSize);
    dropStream(instance);
    instance->initialised = true;
    *state = kAudecStateInput;
    return kAudecOk;
}

AudecStatus audecInput(AudecInstance* instance, const uint8_t* data, uint32_t length,
                       int32_t newBlock, int32_t noMoreInput, int32_t hasTimeStamp,
                       int64_t timeStamp, AudecState* state, void* /*context*/) {
    if (instance == nullptr || state == nullptr ||
        (data == nullptr && length > 0 && !noMoreInput)) {
        return kAudecErrInvalidArg;
    }
    if (!instance->initialised) return kAudecErrBadState;
    if (noMoreInput) {
        instance->inputEnded = true;
    } else {
        if (instance->inputEnded) return kAudecErrBadState;
        gathererAdd(&instance->gatherer, data, length, newBlock != 0);
        if (newBlock) instance->openBlockTime = hasTimeStamp ? timeStamp : AV_NOPTS_VALUE;
    }
    *state = kAudecStateDecode;
    return kAudecOk;
}

AudecStatus audecDecode(AudecInstance* instance, uint32_t* samplesReady, AudecState* state,
                        void* /*context*/) {
    if (instance == nullptr || state == nullptr) return kAudecErrInvalidArg;
    if (!instance->initialised) return kAudecErrBadState;
    if (samplesReady != nullptr) *samplesReady = 0;

    AudecStatus status = kAudecOk;
    bool gotFrame = instance->framePending;
    bool ended = false;
    if (!gotFrame) status = receiveFrame(instance, &gotFrame, &ended);
    if (status == kAudecOk && !gotFrame && !ended) {
        if (gathererHasBlock(&instance->gatherer)) {
            status = sendBlock(instance);
        } else if (instance->inputEnded && !instance->draining) {
            // The gathered bytes of an unfinished block cannot decode; the
            // empty packet makes the decoder give up the frame it still holds.
            gathererClear(&instance->gatherer);
            instance->draining = true;
            status = avcodec_send_packet(instance->codec, nullptr) < 0 ? kAudecErrCodec : kAudecOk;
        } else if (!instance->inputEnded) {
            *state = kAudecStateInput;
            return kAudecOk;
        }
        if (status == kAudecOk) status = receiveFrame(instance, &gotFrame, &ended);
    }

    if (status != kAudecOk) {
        // The block is gone; decoding goes on with what follows it.
        *state = gathererHasBlock(&instance->gatherer) ? kAudecStateDecode : kAudecStateInput;
        return status;
    }
    if (gotFrame) {
        if (samplesReady != nullptr) *samplesReady = samplesPending(instance);
        *state = kAudecStatePCM;
        return kAudecOk;
    }
    if (ended) {
        *state = kAudecStateDone;
        return kAudecEndOfStream;
    }
    // The decoder took the block without a frame yet, or more blocks wait.
    *state = kAudecStateDecode;
    return kAudecOk;
}

AudecStatus audecGetPCM(AudecInstance* instance, uint32_t request, uint32_t* samplesReturned,
                        void* destination, uint32_t capacity, uint32_t* bytesWritten,
                        int64_t* timeStamp, AudecState* state) {
    if (instance == nullptr || samplesReturned == nullptr || destination == nullptr ||
        state == nullptr) {
        return kAudecErrInvalidArg;
    }
    if (!instance->initialised) return kAudecErrBadState;
    uint32_t count = samplesPending(instance);
    if (count > request) count = request;
    if (count > capacity) count = capacity;

    const AVFrame* frame = instance->frame;
    const int channels = frame->ch_layout.nb_channels;
    if (timeStamp != nullptr) {
        *timeStamp = kNoTime;
        if (count > 0 && frame->pts != AV_NOPTS_VALUE) {
            *timeStamp = frame->pts + static_cast<int64_t>(instance->frameOffset) *
                                          kTicksPerSecond / frame->sample_rate;
        }
    }
    if (count > 0) {
        // Scaled by 32768, rounded to nearest with ties to even and clipped,
        // the resampler's float to 16-bit arithmetic, so the PCM matches a
        // decode that goes through it.
        pcmFloatPlanesToS16(reinterpret_cast<const float* const*>(frame->extended_data), channels,
                            instance->frameOffset, count, static_cast<int16_t*>(destination));
        instance->frameOffset += count;
    }
    *samplesReturned = count;
    if (bytesWritten != nullptr) *bytesWritten = count * static_cast<uint32_t>(channels) * 2;

    if (instance->framePending && samplesPending(instance) == 0) {
        av_frame_unref(instance->frame);
        instance->framePending = false;
    }
    *state = instance->framePending ? kAudecStatePCM : kAudecStateDecode;
    return kAudecOk;
}

AudecStatus audecReset(AudecInstance* instance) {
    if (instance == nullptr) return kAudecErrInvalidArg;
    if (!instance->initialised) return kAudecErrBadState;
    avcodec_flush_buffers(instance->codec);
    dropStream(instance);
    return kAudecOk;
}

AudecStatus audecDelete(AudecInstance* instance) {
    if (instance == nullptr) return kAudecOk;
    releaseCodec(instance);
    delete instance;
    return kAudecOk;
}
