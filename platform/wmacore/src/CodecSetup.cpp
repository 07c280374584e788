/*
 * Accepts or refuses a stream by a table of two format tags, then builds and opens a libavcodec
 * decoder from the matching row. checkFormats only compares fields and allocates nothing.
 * openCodec looks the tag up again and so refuses an unknown one by itself, but it relies on
 * checkFormats having been called first for the ranges of rate, channels and block size.
 */
#include "CodecSetup.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mem.h>
}

namespace {

// Per version: the decoder, and the codec bytes of the decoder information
// as the decoder reads them, with the encoder options at their offset.
struct VersionInfo {
    uint16_t formatTag;
    AVCodecID codecId;
    int codecBytes;
    int encodeOptOffset;
};

constexpr VersionInfo kVersions[] = {
    {0x0160, AV_CODEC_ID_WMAV1, 4, 2},
    {0x0161, AV_CODEC_ID_WMAV2, 10, 4},
};

const VersionInfo* findVersion(uint16_t formatTag) {
    for (const VersionInfo& version : kVersions) {
        if (version.formatTag == formatTag) return &version;
    }
    return nullptr;
}

constexpr uint32_t kMaxSampleRate = 48000;
constexpr uint32_t kMaxChannels = 2;
constexpr uint32_t kBitsPerSample = 16;

}  // namespace

AudecStatus checkFormats(const WMAFormat& wma, const PCMFormat& pcm, const PlayerInfo* player) {
    const bool streamAccepted = findVersion(wma.wFormatTag) != nullptr && wma.nSamplesPerSec >= 1 &&
                                wma.nSamplesPerSec <= kMaxSampleRate && wma.nChannels >= 1 &&
                                wma.nChannels <= kMaxChannels &&
                                wma.nValidBitsPerSample == kBitsPerSample && wma.nBlockAlign != 0;
    // Rate, channels and mask must be equal because the output step only turns float into 16-bit
    // samples; it neither resamples nor mixes.
    const bool pcmMatches =
        pcm.nSamplesPerSec == wma.nSamplesPerSec && pcm.nChannels == wma.nChannels &&
        pcm.nChannelMask == wma.nChannelMask &&
        pcm.nValidBitsPerSample == wma.nValidBitsPerSample &&
        pcm.cbPCMContainerSize == kBitsPerSample / 8 && pcm.sampleKind == kPcmSampleInteger;
    const bool noOptions = player == nullptr || player->nPlayerOpt == 0;
    return streamAccepted && pcmMatches && noOptions ? kAudecOk : kAudecErrUnsupported;
}

AudecStatus openCodec(const WMAFormat& wma, AVCodecContext** context) {
    const VersionInfo* version = findVersion(wma.wFormatTag);
    if (version == nullptr) return kAudecErrUnsupported;
    const AVCodec* codec = avcodec_find_decoder(version->codecId);
    if (codec == nullptr) return kAudecErrCodec;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) return kAudecErrOutOfMemory;

    ctx->sample_rate = static_cast<int>(wma.nSamplesPerSec);
    av_channel_layout_default(&ctx->ch_layout, wma.nChannels);
    ctx->bit_rate = static_cast<int64_t>(wma.nAvgBytesPerSec) * 8;
    ctx->block_align = wma.nBlockAlign;
    // Packet times count 100 ns, the unit audecGetPCM works in when it adds the offset within a
    // frame to the frame's pts.
    ctx->pkt_timebase = AVRational{1, 10000000};
    // Zeroed, so the codec bytes other than the encoder options read as 0. The context owns this
    // memory, and avcodec_free_context releases it.
    ctx->extradata =
        static_cast<uint8_t*>(av_mallocz(version->codecBytes + AV_INPUT_BUFFER_PADDING_SIZE));
    if (ctx->extradata == nullptr) {
        avcodec_free_context(&ctx);
        return kAudecErrOutOfMemory;
    }
    ctx->extradata_size = version->codecBytes;
    // Stored little-endian: bytes 4 and 5 of 10 for tag 0x0161, bytes 2 and 3 of 4 for 0x0160.
    AV_WL16(ctx->extradata + version->encodeOptOffset, wma.wEncodeOpt);

    // Planar float is required because audecGetPCM reads the frame's planes as float arrays.
    // *context is set only after this test, so a failure leaves it as it was.
    if (avcodec_open2(ctx, codec, nullptr) < 0 || ctx->sample_fmt != AV_SAMPLE_FMT_FLTP) {
        avcodec_free_context(&ctx);
        return kAudecErrCodec;
    }
    *context = ctx;
    return kAudecOk;
}
