// Steady-state decoding allocates nothing of its own: FAAD mode nothing at all,
// the engine nothing beyond what libavcodec allocates for each packet.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "AacHarness.h"
#include "AacTestStreams.h"

using namespace android;
using namespace kztest;

#ifdef KZ_COUNT_ALLOCATIONS
#include "AllocationCounter.h"

namespace {

constexpr int kWarmUpFrames = 8;
constexpr int kCountedFrames = 40;

// What libavcodec's AAC decoder allocates by itself for the same frames,
// sent one access unit per packet: the floor under a stand-in built on it.
uint64_t allocationsOfBareCodec(const AacUnits& stream) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->extradata =
        static_cast<uint8_t*>(av_mallocz(stream.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(context->extradata, stream.config.data(), stream.config.size());
    context->extradata_size = static_cast<int>(stream.config.size());
    EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    uint64_t allocations = 0;
    for (int i = 0; i < kWarmUpFrames + kCountedFrames; ++i) {
        if (i >= kWarmUpFrames) startCountingAllocations();
        packet->data = const_cast<uint8_t*>(stream.units[i].data());
        packet->size = static_cast<int>(stream.units[i].size());
        avcodec_send_packet(context, packet);
        while (avcodec_receive_frame(context, frame) == 0) av_frame_unref(frame);
        if (i >= kWarmUpFrames) allocations += stopCountingAllocations();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return allocations;
}

uint64_t allocationsOfSteadyReads(const EncodedStream& encoded, int32_t rate) {
    sp<ScriptedSource> source =
        unitSource(aacTrackFormat(rate, encoded.stream.config), encoded.stream, 1024, rate);
    sp<MediaSource> decoder = createDecoder("AAC", source);
    EXPECT_EQ(decoder->start(), OK);
    // Warm up: the first frames set up the codecs' lazily built state.
    for (int i = 0; i < kWarmUpFrames; ++i) EXPECT_EQ(readOne(decoder).status, OK);

    uint64_t allocations = 0;
    for (int i = 0; i < kCountedFrames; ++i) {
        MediaBuffer* buffer = nullptr;
        startCountingAllocations();
        const status_t err = decoder->read(&buffer);
        if (err == OK) buffer->release();
        allocations += stopCountingAllocations();
        EXPECT_EQ(err, OK);
    }
    decoder->stop();
    return allocations;
}

// The engine stands on libavcodec, which allocates per packet; the decoder
// and the engine add nothing to that.
TEST(AacAllocationTest, EngineFramesAllocateNoMoreThanTheCodecLibrary) {
    for (const EncodedStream* s : {&lcStereo44100(), &lcSurround48000()}) {
        if (s->stream.units.size() < 60) GTEST_SKIP() << "ffmpeg could not encode";
        const uint64_t floor = allocationsOfBareCodec(s->stream);
        const uint64_t decoder = allocationsOfSteadyReads(*s, s->stream.sampleRate);
        EXPECT_LE(decoder, floor) << s->path;
        RecordProperty("codec_allocations_per_frame_" + std::to_string(s->stream.channels),
                       std::to_string(floor / kCountedFrames));
    }
}

TEST(AacAllocationTest, FaadFramesAllocateNothing) {
    if (mainStereo48000().stream.units.size() < 60) GTEST_SKIP() << "ffmpeg could not encode";
    EXPECT_EQ(allocationsOfSteadyReads(mainStereo48000(), 48000), 0u);
}

}  // namespace

#else

TEST(AacAllocationTest, NeedsTheAllocationCounter) {
    GTEST_SKIP() << "allocation counting is off in sanitized builds";
}

#endif
