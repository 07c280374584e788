/*
 * Drives the WAV decoder through a harness with a scripted source: a test queues buffers, failures
 * and seek landings, starts the decoder, then compares the status, bytes and timestamps of its
 * reads. The sample description reaches the decoder by one of two routes, as a record in the track
 * metadata or as the source's first buffer, and several tests run both. Many expectations rest on
 * an output chunk of 2048 frames, which is 8192 bytes of 16-bit stereo or 4096 of 16-bit mono. The
 * source's own counters show how often it was read and whether a buffer is still held.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DecoderHarness.h"
#include "LogCapture.h"
#include "ReadAllocations.h"
#include "WavTestUtil.h"

using namespace android;
using namespace kztest;

namespace {

// PCM (tag 1), two channels, 44100 Hz, 16 bits. It agrees with a track announced as 2 channels at
// 44100 Hz, so using the two together causes no format change.
const Bytes kStereo16 = wavInfo(1, 2, 44100, 16);

// No payload is queued, since the format, start and stop need none. The duration set on the track
// must come back out beside the raw-audio type and the component name. Start and stop each reach
// the source once, while pause and setBuffers are refused.
TEST(WavDecoderTest, OutputFormatCopiesTheTrack) {
    sp<MetaData> format = trackFormat(2, 44100, &kStereo16);
    format->setInt64(kKeyDuration, 123456);
    DecoderHarness h("WAV", format);
    h.startDecoder();
    sp<MetaData> out = h.decoder->getFormat();
    const char* s;
    ASSERT_TRUE(out->findCString(kKeyMimeType, &s));
    EXPECT_STREQ("audio/raw", s);
    ASSERT_TRUE(out->findCString(kKeyDecoderComponent, &s));
    EXPECT_STREQ("WAVDecoder", s);
    int64_t duration;
    ASSERT_TRUE(out->findInt64(kKeyDuration, &duration));
    EXPECT_EQ(123456, duration);
    EXPECT_TRUE(out->hasData(kKeyWavInfo));
    EXPECT_EQ(1, h.source->startCount());
    EXPECT_EQ(ERROR_UNSUPPORTED, h.decoder->pause());
    EXPECT_EQ(ERROR_UNSUPPORTED, h.decoder->setBuffers({}));
    EXPECT_EQ(OK, h.decoder->stop());
    EXPECT_EQ(1, h.source->stopCount());
}

TEST(WavDecoderTest, DescriptionFromMetadataStampsFromZero) {
    DecoderHarness h("WAV", trackFormat(2, 44100, &kStereo16));
    const Bytes payload = counting(8192 * 4);
    // The buffer is stamped 5000000, yet the outputs count from 0: without a seek, time comes from
    // the frames already output.
    h.source->add(Step::timed(payload, 5000000));
    h.startDecoder();
    // 16-bit stereo 44100 Hz: 2048 frames a read.
    const int64_t expectedTimes[] = {0, 46439, 92879, 139319};
    // Times derive from the running frame total, not from adding up rounded durations: 6144 frames
    // x 1000000 / 44100 gives 139319, where three times 46439 would give 139317.
    for (int i = 0; i < 4; ++i) {
        Output out = h.read();
        ASSERT_EQ(OK, out.status);
        EXPECT_EQ(expectedTimes[i], out.timeUs);
        EXPECT_EQ(Bytes(payload.begin() + 8192 * i, payload.begin() + 8192 * (i + 1)), out.bytes);
    }
    EXPECT_EQ(1u, h.source->reads().size());  // one large buffer served four reads
    EXPECT_EQ(ERROR_END_OF_STREAM, h.read().status);
    // Nothing may stay held once the end has been reported.
    EXPECT_EQ(0, h.source->outstanding());
}

TEST(WavDecoderTest, InBandDescriptionIsConsumedFirst) {
    // With no record in the track format, the first source buffer has to be taken as the
    // description, and none of its bytes may show up in the output.
    DecoderHarness h("WAV", trackFormat(2, 44100));
    const Bytes payload = counting(8192);
    h.source->add(Step::timed(kStereo16, 0));
    h.source->add(Step::timed(payload, 0));
    h.startDecoder();
    Output out = h.read();
    ASSERT_EQ(OK, out.status);
    EXPECT_EQ(payload, out.bytes);
    EXPECT_EQ(2u, h.source->reads().size());
}

// The track announces 44100 Hz stereo while the record says 22050 Hz mono. The first read returns
// just the status, with the output format already updated; the second delivers the whole payload
// from time 0, so the notice costs no data.
TEST(WavDecoderTest, ChangedFormatIsReportedBeforeData) {
    struct Case {
        bool inBand;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        const Bytes mono22 = wavInfo(1, 1, 22050, 16);
        DecoderHarness h("WAV", c.inBand ? trackFormat(2, 44100) : trackFormat(2, 44100, &mono22));
        if (c.inBand) h.source->add(Step::buffer(mono22));
        const Bytes payload = counting(4096);
        h.source->add(Step::timed(payload, 0));
        h.startDecoder();
        // Capturing begins after startDecoder, so the single expected line has to come from the
        // read itself.
        LogCapture log;
        EXPECT_EQ(INFO_FORMAT_CHANGED, h.read().status) << c.inBand;
        EXPECT_EQ(std::vector<std::string>{"4 SR 22050 ch 1 fm 1 "}, log.withTag("WAVDecoder"));
        EXPECT_EQ(1, h.formatInt(kKeyChannelCount));
        EXPECT_EQ(22050, h.formatInt(kKeySampleRate));
        Output out = h.read();
        ASSERT_EQ(OK, out.status) << c.inBand;
        EXPECT_EQ(payload, out.bytes);
        EXPECT_EQ(0, out.timeUs);
    }
}

TEST(WavDecoderTest, SmallBuffersAreGatheredIntoOneChunk) {
    DecoderHarness h("WAV", trackFormat(1, 8000, nullptr));
    const Bytes info = wavInfo(1, 1, 8000, 16);
    h.source->add(Step::buffer(info));
    // 9196 bytes in all: two chunks of 4096 and 1004 left over. The one-byte buffer ends in the
    // middle of a 16-bit sample, so bytes must be joined across buffers.
    const Bytes payload = counting(1 + 999 + 1000 + 3000 + 4196);
    // Buffers of 1, 999 and 1000 bytes, then one that crosses the chunk end.
    size_t pos = 0;
    for (size_t n : {1u, 999u, 1000u, 3000u, 4196u}) {
        h.source->add(Step::timed(Bytes(payload.begin() + pos, payload.begin() + pos + n), 0));
        pos += n;
    }
    h.startDecoder();
    Output first = h.read();
    ASSERT_EQ(OK, first.status);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4096), first.bytes);
    // The fourth buffer starts at byte 2000 and gives 2096 bytes to the first chunk. Its other 904
    // open this one, which takes its remaining 3192 from the fifth buffer.
    Output second = h.read();
    ASSERT_EQ(OK, second.status);
    EXPECT_EQ(Bytes(payload.begin() + 4096, payload.begin() + 8192), second.bytes);
    EXPECT_EQ(256000, second.timeUs);  // 2048 frames at 8000 Hz
}

// Unsigned input maps to (byte - 128) x 256, so 0xFF gives 127 x 256 = 32512 and 0x00 gives
// -32768. Each input byte becomes two, hence 4096 bytes out of 2048.
TEST(WavDecoderTest, EightBitSamplesAreCentredAndWidened) {
    const Bytes info = wavInfo(1, 1, 8000, 8);
    DecoderHarness h("WAV", trackFormat(1, 8000, &info));
    Bytes payload(2048, 0x80);
    payload[0] = 0x80;
    payload[1] = 0xFF;
    payload[2] = 0x00;
    payload[3] = 0x01;
    h.source->add(Step::timed(payload, 0));
    h.startDecoder();
    Output out = h.read();
    ASSERT_EQ(OK, out.status);
    ASSERT_EQ(4096u, out.bytes.size());
    int16_t samples[4];
    memcpy(samples, out.bytes.data(), sizeof(samples));
    EXPECT_EQ(0, samples[0]);
    EXPECT_EQ(32512, samples[1]);
    EXPECT_EQ(-32768, samples[2]);
    EXPECT_EQ(-32512, samples[3]);
}

// 24-bit PCM is not refused: reads return OK without bytes, and as no frames are output the
// timestamp stays at 0.
TEST(WavDecoderTest, OtherWidthsGiveEmptyBuffersAndTimeStandsStill) {
    const Bytes info = wavInfo(1, 2, 48000, 24);
    DecoderHarness h("WAV", trackFormat(2, 48000, &info));
    h.source->add(Step::timed(Bytes(8192 * 3), 0));
    h.startDecoder();
    for (int i = 0; i < 3; ++i) {
        Output out = h.read();
        ASSERT_EQ(OK, out.status);
        EXPECT_TRUE(out.bytes.empty());
        EXPECT_EQ(0, out.timeUs);
    }
}

TEST(WavDecoderTest, UnsupportedDescriptionsAreRefusedForGood) {
    struct Case {
        const char* what;
        Bytes info;
    };
    // The 300-channel case has an accepted tag and width, but its chunk would take 2048 x 300 x 2
    // = 1228800 bytes.
    const Case cases[] = {
        {"IEEE float", wavInfo(3, 2, 44100, 32)},
        {"A-law", wavInfo(6, 1, 8000, 8)},
        {"mu-law", wavInfo(7, 1, 8000, 8)},
        {"extensible", wavInfo(0xFFFE, 2, 44100, 16)},
        {"all zero", Bytes(20, 0)},
        {"no channels", wavInfo(1, 0, 44100, 16)},
        {"rate zero", wavInfo(1, 2, 0, 16)},
        {"shorter than a record", Bytes(kStereo16.begin(), kStereo16.begin() + 19)},
        {"a chunk too large to output", wavInfo(1, 300, 44100, 16)},
    };
    for (const Case& c : cases) {
        // In-band first; then from the track metadata, where the payload
        // buffer read for it must not stay held.
        DecoderHarness h("WAV", trackFormat(2, 44100));
        h.source->add(Step::buffer(c.info));
        h.source->add(Step::timed(counting(8192), 0));
        h.startDecoder();
        EXPECT_EQ(UNKNOWN_ERROR, h.read().status) << c.what;
        // The refusal has to last: a later read must not try the payload queued behind the record
        // as a new description.
        EXPECT_EQ(UNKNOWN_ERROR, h.read().status) << c.what << " (a later read)";
        EXPECT_EQ(0, h.source->outstanding()) << c.what;

        // A short metadata record is taken as far as it goes.
        if (c.info.size() < 20) continue;
        DecoderHarness fromMeta("WAV", trackFormat(2, 44100, &c.info));
        fromMeta.source->add(Step::timed(counting(8192), 0));
        fromMeta.startDecoder();
        EXPECT_EQ(UNKNOWN_ERROR, fromMeta.read().status) << c.what << " (metadata)";
        EXPECT_EQ(0, fromMeta.source->outstanding()) << c.what << " (metadata)";
    }
}

TEST(WavDecoderTest, OutputCapacityFollowsTheTrackChannelCount) {
    struct Case {
        int32_t trackChannels;
        uint16_t channels;
        size_t capacity;
    };
    // Tracks of 1, 2 and 6 channels get 8192 bytes per channel, twice a 16-bit chunk; announced
    // counts of 0 and 7 get the stereo size, 16384. In the last two cases the chunk is larger than
    // that, so it sets the capacity: 6 x 4096 = 24576 and 7 x 4096 = 28672.
    const Case cases[] = {
        {1, 1, 8192},
        {2, 2, 16384},
        {6, 6, 49152},
        {7, 1, 16384},
        {0, 1, 16384},
        // A description with more channels than the track announced gets a
        // buffer large enough for its chunk.
        {1, 6, 24576},
        {7, 7, 28672},
    };
    for (const Case& c : cases) {
        const Bytes info = wavInfo(1, c.channels, 8000, 16);
        DecoderHarness h("WAV", trackFormat(c.trackChannels, 8000, &info));
        const Bytes payload = counting(4096 * c.channels);
        h.source->add(Step::timed(payload, 0));
        h.startDecoder();
        Output out = h.read();
        // A channel count that differs from the announced one uses up a read for the notice, so
        // the capacity is checked on the read that carries data.
        if (c.trackChannels != c.channels) {
            ASSERT_EQ(INFO_FORMAT_CHANGED, out.status);
            out = h.read();
        }
        ASSERT_EQ(OK, out.status) << c.trackChannels << "/" << c.channels;
        EXPECT_EQ(c.capacity, out.capacity) << c.trackChannels << "/" << c.channels;
        EXPECT_EQ(payload, out.bytes);
    }
}

// A restarted source begins again at its first buffer: each run takes the
// description up by its route (the metadata's record, or the first buffer)
// and decodes the same payload from time 0. The first run stops with half
// of its payload still held.
TEST(WavDecoderTest, RestartTakesTheDescriptionUpAgain) {
    for (const bool inBand : {true, false}) {
        SCOPED_TRACE(inBand ? "in-band" : "metadata");
        DecoderHarness h("WAV", inBand ? trackFormat(2, 44100) : trackFormat(2, 44100, &kStereo16));
        const Bytes payload = counting(8192 * 2);
        // Both runs are queued up front, the record included when it is in-band, because the
        // scripted source carries on down its queue after a restart.
        for (int run = 0; run < 2; ++run) {
            if (inBand) h.source->add(Step::timed(kStereo16, 0));
            h.source->add(Step::timed(payload, 7000000));
        }
        h.startDecoder();
        Output first = h.read();
        ASSERT_EQ(OK, first.status);
        EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 8192), first.bytes);
        ASSERT_EQ(OK, h.decoder->stop());
        EXPECT_EQ(0, h.source->outstanding());

        ASSERT_EQ(OK, h.decoder->start());
        // Time starts over as well: 0 and 46439, neither a continuation of the first run nor the
        // 7000000 stamped on the source buffers.
        for (int i = 0; i < 2; ++i) {
            Output out = h.read();
            ASSERT_EQ(OK, out.status) << i;
            EXPECT_EQ(i == 0 ? 0 : 46439, out.timeUs) << i;
            EXPECT_EQ(Bytes(payload.begin() + 8192 * i, payload.begin() + 8192 * (i + 1)),
                      out.bytes)
                << i;
        }
        EXPECT_EQ(ERROR_END_OF_STREAM, h.read().status);
        EXPECT_EQ(2, h.formatInt(kKeyChannelCount));
    }
}

TEST(WavDecoderTest, SeekRestartsTheTimeBaseFromTheSourceBuffer) {
    DecoderHarness h("WAV", trackFormat(2, 44100, &kStereo16));
    h.source->add(Step::timed(counting(8192 * 2), 0));
    h.source->add(Step::timed(counting(8192, 99), 3000000));  // where the seek lands
    // Ties a seek to 2500000 to queue entry 1, which is stamped 3000000. The output must carry the
    // stamp of the buffer, since a source can land away from the time asked for.
    h.source->onSeek(2500000, 1);
    h.startDecoder();
    ASSERT_EQ(OK, h.read().status);  // leaves half of the first buffer held

    MediaSource::ReadOptions options;
    options.setSeekTo(2500000);
    Output out = h.read(&options);
    ASSERT_EQ(OK, out.status);
    EXPECT_EQ(3000000, out.timeUs);
    // Equal bytes show that no leftover of the first buffer was put in front of the new data.
    EXPECT_EQ(counting(8192, 99), out.bytes);
    ASSERT_EQ(2u, h.source->reads().size());
    EXPECT_TRUE(h.source->reads()[1].seek);
    EXPECT_EQ(2500000, h.source->reads()[1].seekTimeUs);
    EXPECT_EQ(0, h.source->outstanding());  // the held buffer was dropped
}

TEST(WavDecoderTest, SeekOnTheFirstReadWithAFormatChangeStampsFromTheLandingBuffer) {
    struct Case {
        const char* name;
        Bytes info;
        int32_t trackChannels;
        int32_t trackRate;
        size_t chunk;     // input bytes of one output
        int64_t chunkUs;  // the time one output lasts
    };
    // A 256-byte mono IMA block has a 4-byte header that holds one sample, then 252 bytes of two
    // codes each: 1 + 504 = 505 frames, which last 63125 us at 8000 Hz.
    const Case cases[] = {
        // Mono IMA ADPCM is decoded to stereo: 505 frames a block at 8000 Hz.
        {"mono IMA announced as mono", wavInfo(0x11, 1, 8000, 4, 256, 505), 1, 8000, 256, 63125},
        // 16-bit mono at 22050 Hz on a track announced at 44100 Hz: 2048 frames.
        {"PCM at another rate", wavInfo(1, 1, 22050, 16), 1, 44100, 4096, 92879},
    };
    for (const Case& c : cases) {
        DecoderHarness h("WAV", trackFormat(c.trackChannels, c.trackRate, &c.info));
        h.source->add(Step::timed(Bytes(c.chunk * 3), 0));
        h.source->add(Step::timed(Bytes(c.chunk * 2), 5000000));  // where the seek lands
        h.source->onSeek(5000000, 1);
        h.startDecoder();

        MediaSource::ReadOptions seek;
        seek.setSeekTo(5000000);
        // The seek arrives on a read that returns no data, so the landing time has to be kept for
        // the read after it.
        EXPECT_EQ(INFO_FORMAT_CHANGED, h.read(&seek).status) << c.name;
        const Output first = h.read();
        ASSERT_EQ(OK, first.status) << c.name;
        EXPECT_EQ(5000000, first.timeUs) << c.name;
        const Output second = h.read();
        ASSERT_EQ(OK, second.status) << c.name;
        // The second stamp depends on the rate in the description: 2048 frames last 92879 us at
        // 22050 Hz, but 46439 us at the announced 44100 Hz.
        EXPECT_EQ(5000000 + c.chunkUs, second.timeUs) << c.name;
        EXPECT_EQ(ERROR_END_OF_STREAM, h.read().status) << c.name;
        // The payload was read once, with the seek, and held across the
        // -1012; the last read met the end.
        ASSERT_EQ(2u, h.source->reads().size()) << c.name;
        EXPECT_TRUE(h.source->reads()[0].seek) << c.name;
        EXPECT_FALSE(h.source->reads()[1].seek) << c.name;
    }
}

TEST(WavDecoderTest, LastPartialChunkIsOutputBeforeTheEnd) {
    DecoderHarness h("WAV", trackFormat(2, 44100, &kStereo16));
    const Bytes payload = counting(8192 + 1000 + 3);  // 250 whole frames and 3 stray bytes
    h.source->add(Step::timed(payload, 0));
    h.startDecoder();
    ASSERT_EQ(OK, h.read().status);
    // The 3 stray bytes are less than one 4-byte frame, so they are dropped and not padded out.
    Output tail = h.read();
    ASSERT_EQ(OK, tail.status);
    EXPECT_EQ(Bytes(payload.begin() + 8192, payload.begin() + 8192 + 1000), tail.bytes);
    EXPECT_EQ(46439, tail.timeUs);
    EXPECT_EQ(ERROR_END_OF_STREAM, h.read().status);
    // The end is repeatable: asking again gives the same status.
    EXPECT_EQ(ERROR_END_OF_STREAM, h.read().status);
}

// The status must not turn into UNKNOWN_ERROR or an end of stream, so that the caller sees what
// the source reported.
TEST(WavDecoderTest, SourceErrorsPassThroughUnchanged) {
    DecoderHarness h("WAV", trackFormat(2, 44100, &kStereo16));
    h.source->add(Step::fail(-1234));
    h.startDecoder();
    EXPECT_EQ(-1234, h.read().status);
}

#ifdef KZ_COUNT_ALLOCATIONS
// Covers the widening 8-bit path and the 16-bit one. Buffers of 3000 bytes do not line up with
// chunks of 4096 or 8192, so gathering is part of what is measured.
TEST(WavDecoderTest, SteadyStateReadsAllocateNothing) {
    for (uint16_t bits : {8, 16}) {
        const Bytes info = wavInfo(1, 2, 44100, bits);
        DecoderHarness h("WAV", trackFormat(2, 44100, &info));
        for (int i = 0; i < 40; ++i) h.source->add(Step::timed(counting(3000), i * 10000));
        h.startDecoder();
        // These reads are not counted, which leaves room for one-time allocations at the start.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(OK, h.read().status);
        EXPECT_EQ(0u, allocationsOfReads(h.decoder, 20)) << bits << "-bit";
    }
}
#endif

}  // namespace
