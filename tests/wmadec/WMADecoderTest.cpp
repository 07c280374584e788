// WMADecoder over a scripted track of real payloads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EndToEnd.h"
#include "WmaDecoderHarness.h"

using namespace android;
using namespace kztest;

namespace {

class WMADecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(encoded("wmav2", 44100, 2, 128000, 3.0, &sStereo)); }
    static EncodedStream sStereo;
};

EncodedStream WMADecoderTest::sStereo;

TEST_F(WMADecoderTest, OutputFormatAndFirstRead) {
    sp<MetaData> format = wmaTrackFormat(2, 44100);
    format->setInt64(kKeyDuration, 3000000);
    WmaHarness h(format);
    h.source->add(Step::timed(sStereo.stream.decoderInfo, 0));
    for (const Bytes& p : sStereo.stream.packets) h.source->add(Step::timed(payload(p), 0));
    h.startDecoder();

    sp<MetaData> meta = h.decoder->getFormat();
    const char* s;
    ASSERT_TRUE(meta->findCString(kKeyMimeType, &s));
    EXPECT_STREQ("audio/raw", s);
    ASSERT_TRUE(meta->findCString(kKeyDecoderComponent, &s));
    EXPECT_STREQ("WMADecoder", s);
    int64_t duration = 0;
    EXPECT_TRUE(meta->findInt64(kKeyDuration, &duration));
    EXPECT_EQ(3000000, duration);
    EXPECT_EQ(ERROR_UNSUPPORTED, h.decoder->pause());

    // The decoder information answers with an empty buffer at time 0.
    Output first = h.read();
    EXPECT_EQ(OK, first.status);
    EXPECT_TRUE(first.bytes.empty());
    EXPECT_EQ(0, first.timeUs);
    // The first PCM is stamped 0 too, whatever empty reads came before it.
    Output pcm;
    for (int i = 0; i < 10 && pcm.bytes.empty(); ++i) pcm = h.read();
    EXPECT_EQ(OK, pcm.status);
    EXPECT_EQ(2048u * 2 * 2, pcm.bytes.size());
    EXPECT_EQ(0, pcm.timeUs);
}

TEST_F(WMADecoderTest, DecodesLikeAnIndependentDecoderAndDrainsAtTheEnd) {
    WmaHarness h(wmaTrackFormat(2, 44100));
    h.addStream(sStereo.stream);
    h.startDecoder();
    const Decoded decoded = h.readAll();
    EXPECT_EQ(ERROR_END_OF_STREAM, decoded.end);
    // Every frame, the core's last one included, and each within 1 LSB.
    EXPECT_EQ(sStereo.reference.size(), decoded.bytes.size());
    EXPECT_LE(maxSampleDifference(sStereo.reference, decoded.bytes), 1);
    EXPECT_EQ(ERROR_END_OF_STREAM, h.read().status);
    EXPECT_EQ(0, h.source->outstanding());
}

TEST_F(WMADecoderTest, SourceFailureComesAfterTheHeldAudio) {
    WmaHarness h(wmaTrackFormat(2, 44100));
    h.addStream(sStereo.stream, 0, 10);
    h.source->add(Step::fail(UNKNOWN_ERROR));
    h.startDecoder();
    const Decoded decoded = h.readAll();
    EXPECT_EQ(UNKNOWN_ERROR, decoded.end);
    // The frames the payloads hold, the last one flushed from the core
    // without the overlap of a following frame.
    ASSERT_GE(decoded.bytes.size(), 9u * 2048 * 4);
    const Bytes beforeLast(decoded.bytes.begin(), decoded.bytes.end() - 2048 * 4);
    EXPECT_LE(maxSampleDifference(sStereo.reference, beforeLast), 1);
}

TEST_F(WMADecoderTest, StreamFormatOtherThanTheTrackIsReported) {
    EncodedStream mono;
    ASSERT_TRUE(encoded("wmav1", 22050, 1, 64000, 1.0, &mono));
    WmaHarness h(wmaTrackFormat(2, 44100));
    h.addStream(mono.stream);
    h.startDecoder();
    EXPECT_EQ(INFO_FORMAT_CHANGED, h.read().status);
    EXPECT_EQ(22050, h.formatInt(kKeySampleRate));
    EXPECT_EQ(1, h.formatInt(kKeyChannelCount));
    const Decoded decoded = h.readAll();
    EXPECT_EQ(ERROR_END_OF_STREAM, decoded.end);
    EXPECT_EQ(mono.reference.size(), decoded.bytes.size());
    EXPECT_LE(maxSampleDifference(mono.reference, decoded.bytes), 1);
}

TEST_F(WMADecoderTest, RefusedDecoderInformationFailsTheRead) {
    DecoderInfo pro;
    pro.tag = 0x0162;
    WmaHarness h(wmaTrackFormat(2, 44100));
    h.source->add(Step::timed(pro.bytes(), 0));
    h.addStream(sStereo.stream, 0, 4);
    h.startDecoder();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(UNKNOWN_ERROR, h.read().status);
    EXPECT_EQ("** Cannot initialize the WMA decoder.\n", ::testing::internal::GetCapturedStderr());
    // Not initialised: the next buffer is taken as decoder information.
    Output next = h.read();
    EXPECT_EQ(OK, next.status);
    EXPECT_TRUE(next.bytes.empty());
}

TEST_F(WMADecoderTest, TheCoresPcmTimesStampTheOutput) {
    // Each payload carries its container time. The core gives nothing for
    // its two start-up blocks, then each block's audio with that block's
    // time, which the stamps follow exactly.
    const WmaStream& s = sStereo.stream;
    WmaHarness h(wmaTrackFormat(2, 44100));
    h.source->add(Step::timed(s.decoderInfo, 0));
    h.addPayloads(s, 0, 8);
    h.startDecoder();
    h.read();
    std::vector<int64_t> times;
    for (int i = 0; i < 40 && times.size() < 4; ++i) {
        Output o = h.read();
        ASSERT_EQ(OK, o.status);
        if (o.bytes.empty()) continue;
        ASSERT_EQ(2048u * 4, o.bytes.size());
        times.push_back(o.timeUs);
    }
    EXPECT_EQ((std::vector<int64_t>{s.timesUs[2], s.timesUs[3], s.timesUs[4], s.timesUs[5]}),
              times);
}

TEST_F(WMADecoderTest, AJumpInTheInputTimesEndsTheCoresTimesAndTheInputTimesFollowIt) {
    // From payload 6 on the container's times lie 5 s later. The core's
    // times jump with them, which no PCM handed out explains: from there on
    // the input times stamp the output, and they follow the jump.
    const WmaStream& s = sStereo.stream;
    constexpr int64_t kJumpUs = 5000000;
    WmaHarness h(wmaTrackFormat(2, 44100));
    h.source->add(Step::timed(s.decoderInfo, 0));
    for (size_t i = 0; i < 10; ++i) {
        h.source->add(Step::timed(payload(s.packets[i]), s.timesUs[i] + (i >= 6 ? kJumpUs : 0)));
    }
    h.startDecoder();
    ::testing::internal::CaptureStdout();
    std::vector<int64_t> times;
    for (int i = 0; i < 10; ++i) times.push_back(h.read().timeUs);
    const std::string trace = ::testing::internal::GetCapturedStdout();
    // Reads 3 to 6 hand out payloads 2 to 5 with the core's times.
    EXPECT_EQ((std::vector<int64_t>{s.timesUs[2], s.timesUs[3], s.timesUs[4], s.timesUs[5]}),
              std::vector<int64_t>(times.begin() + 3, times.begin() + 7));
    // Read 7 hands out payload 6: the input times, re-anchored on payload 1,
    // count its four frames on. Once payload 6 is used up they re-anchor on
    // its time, which the next output carries, and so on for every buffer
    // until their mark, moved by 2 s each time, has caught up.
    EXPECT_EQ(s.timesUs[1] + 4 * 2048 * 1000000LL / 44100, times[7]);
    EXPECT_EQ(kJumpUs + s.timesUs[6], times[8]);
    EXPECT_EQ(kJumpUs + s.timesUs[7], times[9]);
    EXPECT_EQ(1u, occurrences(trace, kCoreTimesLine)) << trace;
    EXPECT_EQ(1u, occurrences(trace, kInputTimesLine)) << trace;
}

TEST_F(WMADecoderTest, SeekStampsTheFirstOutputWithTheSourceTime) {
    const WmaStream& s = sStereo.stream;
    const size_t target = 30;
    WmaHarness h(wmaTrackFormat(2, 44100));
    h.source->add(Step::timed(s.decoderInfo, 0));
    h.addPayloads(s, 0, 11);
    // The seek comes while the first half of a payload is taken: the next
    // input byte must start a payload again.
    const Bytes split = payload(s.packets[11]);
    h.source->add(Step::timed(Bytes(split.begin(), split.begin() + 300), s.timesUs[11]));
    const size_t firstHalfEnd = h.source->position() + 12 + 1;
    h.addPayloads(s, 11);
    h.source->onSeek(1400000, 1 + 11 + 1 + (target - 11));
    h.startDecoder();
    while (h.source->position() < firstHalfEnd) ASSERT_EQ(OK, h.read().status);

    MediaSource::ReadOptions seek;
    seek.setSeekTo(1400000);
    Output first = h.read(&seek);
    ASSERT_EQ(OK, first.status);
    EXPECT_EQ(s.timesUs[target], first.timeUs);
    EXPECT_TRUE(h.source->reads().back().seek);
    EXPECT_EQ(1400000, h.source->reads().back().seekTimeUs);
    Bytes afterSeek = first.bytes;
    const Bytes rest = h.readAll().bytes;
    afterSeek.insert(afterSeek.end(), rest.begin(), rest.end());

    // The core was reset: the same as a fresh decoder fed from there.
    WmaHarness fresh(wmaTrackFormat(2, 44100));
    fresh.addStream(s, target);
    fresh.startDecoder();
    fresh.read();
    EXPECT_EQ(fresh.readAll().bytes, afterSeek);
}

TEST_F(WMADecoderTest, PayloadSplitOverInputBuffersAndStrayBuffers) {
    const WmaStream& s = sStereo.stream;
    WmaHarness h(wmaTrackFormat(2, 44100));
    h.source->add(Step::timed(s.decoderInfo, 0));
    for (size_t i = 0; i < s.packets.size(); ++i) {
        const Bytes whole = payload(s.packets[i]);
        if (i == 5) {
            // A payload over two buffers: the first ends before a frame does.
            const size_t half = whole.size() / 2;
            h.source->add(Step::timed(Bytes(whole.begin(), whole.begin() + half), s.timesUs[i]));
            h.source->add(Step::timed(Bytes(whole.begin() + half, whole.end()), s.timesUs[i]));
        } else {
            h.source->add(Step::timed(whole, s.timesUs[i]));
        }
        // Buffers with nothing to decode cost no audio.
        if (i == 8) h.source->add(Step::timed({}, s.timesUs[i]));
        if (i == 9) h.source->add(Step::timed({1, 2}, s.timesUs[i]));
        if (i == 10) h.source->add(Step::timed(le32(0), s.timesUs[i]));
    }
    h.startDecoder();
    const Decoded decoded = h.readAll();
    EXPECT_EQ(ERROR_END_OF_STREAM, decoded.end);
    EXPECT_EQ(sStereo.reference.size(), decoded.bytes.size());
    EXPECT_LE(maxSampleDifference(sStereo.reference, decoded.bytes), 1);
}

TEST_F(WMADecoderTest, DamagedPayloadsDoNotStopDecoding) {
    const WmaStream& s = sStereo.stream;
    WmaHarness h(wmaTrackFormat(2, 44100));
    h.source->add(Step::timed(s.decoderInfo, 0));
    for (size_t i = 0; i < s.packets.size(); ++i) {
        Bytes body = s.packets[i];
        if (i % 7 == 3 && i < 40) {
            for (size_t k = 0; k < body.size(); ++k) body[k] = uint8_t(k * 131 + i);
        }
        Bytes buffer = payload(body);
        // A declared length beyond the buffer, once: the next buffer is
        // taken for its rest.
        if (i == 20) buffer[1] = static_cast<uint8_t>(buffer[1] + 4);
        h.source->add(Step::timed(buffer, s.timesUs[i]));
    }
    h.startDecoder();
    const Decoded decoded = h.readAll(FormatChanges::kEndTheReads, 5000);
    EXPECT_EQ(ERROR_END_OF_STREAM, decoded.end);
    // Decoding found its way back: the last half second is as it should be.
    const size_t tail = 22050 * 4;
    ASSERT_GT(decoded.bytes.size(), tail);
    EXPECT_LE(maxSampleDifference(Bytes(sStereo.reference.end() - tail, sStereo.reference.end()),
                                  Bytes(decoded.bytes.end() - tail, decoded.bytes.end())),
              1);
}

TEST_F(WMADecoderTest, RestartTakesTheDecoderInformationAgain) {
    WmaHarness h(wmaTrackFormat(2, 44100));
    h.addStream(sStereo.stream, 0, 10);
    h.addStream(sStereo.stream);
    h.startDecoder();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(OK, h.read().status);
    EXPECT_EQ(OK, h.decoder->stop());
    EXPECT_EQ(0, h.source->outstanding());
    // Skip what the first run left of its script.
    while (h.source->position() < 11) {
        MediaBuffer* b = nullptr;
        if (h.source->read(&b) != OK) break;
        b->release();
    }
    ASSERT_EQ(OK, h.decoder->start());
    Output first = h.read();
    EXPECT_EQ(OK, first.status);
    EXPECT_TRUE(first.bytes.empty());
    const Decoded decoded = h.readAll();
    EXPECT_EQ(sStereo.reference.size(), decoded.bytes.size());
    EXPECT_LE(maxSampleDifference(sStereo.reference, decoded.bytes), 1);
}

// Real encoders' payloads hold several blocks, and their times may come late
// by part of a frame; the core's times must stay in use over them.
class WmaCorpusCoreTimes : public testing::TestWithParam<const char*> {};

TEST_P(WmaCorpusCoreTimes, StayInUseWholeAndAfterASeek) {
    KZ_SKIP_WITHOUT_CORPUS("wma-v2");
    WmaStream s;
    ASSERT_TRUE(loadWma(corpusPath(std::string("wma-v2/") + GetParam()), &s));
    // The first 20 s, a block time late by 28 ms among them.
    constexpr int64_t kSeekUs = 500000;
    constexpr int64_t kEndUs = 20000000;
    size_t landing = 0;
    while (landing + 1 < s.timesUs.size() && s.timesUs[landing + 1] <= kSeekUs) ++landing;
    size_t end = 0;
    while (end < s.timesUs.size() && s.timesUs[end] < kEndUs) ++end;
    WmaHarness h(wmaTrackFormat(s.channels, s.sampleRate));
    h.addStream(s, 0, end);
    h.source->onSeek(kSeekUs, 1 + landing);
    h.startDecoder();
    ::testing::internal::CaptureStdout();
    const Decoded whole = h.readAll();
    MediaSource::ReadOptions seek;
    seek.setSeekTo(kSeekUs);
    const Output first = h.read(&seek);
    const Decoded rest = h.readAll();
    const std::string trace = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ERROR_END_OF_STREAM, whole.end);
    EXPECT_EQ(OK, first.status);
    EXPECT_EQ(ERROR_END_OF_STREAM, rest.end);
    EXPECT_EQ(1u, occurrences(trace, kCoreTimesLine)) << GetParam();
    EXPECT_EQ(0u, occurrences(trace, kInputTimesLine)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Corpus, WmaCorpusCoreTimes,
                         testing::Values("jaudiotagger_test7.wma", "mm_asf.wma", "silence-1.wma"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
