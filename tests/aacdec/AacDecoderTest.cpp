// The decoder's contract in PV mode, driven through the factory with
// scripted track sources carrying access units encoded at test time.
#include <gtest/gtest.h>

#include "AacHarness.h"
#include "AacTestStreams.h"
#include "LogCapture.h"

using namespace android;
using namespace kztest;

namespace {

// Puts units back to back with nothing between them, so the decoder has to find where each one
// ends by itself. The range must lie within the stream.
std::vector<uint8_t> joined(const AacUnits& s, size_t first, size_t count) {
    std::vector<uint8_t> out;
    for (size_t i = first; i < first + count; ++i) {
        out.insert(out.end(), s.units[i].begin(), s.units[i].end());
    }
    return out;
}

class AacDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests index units up to 59 without further checks; the minimum of 100 covers them
        // and also catches an encode that failed.
        if (lcStereo44100().stream.units.size() < 100) GTEST_SKIP() << "ffmpeg could not encode";
    }
    const AacUnits& lc() { return lcStereo44100().stream; }
};

// Runs the same stream once for each format key that can carry the configuration, so both must
// give the same audio.
class AacConfigKeyTest : public AacDecoderTest, public ::testing::WithParamInterface<ConfigKey> {};

TEST_P(AacConfigKeyTest, EveryUnitIsOneStampedFrameWithinTwoLsbOfAnIndependentDecode) {
    LogCapture log;
    sp<ScriptedSource> source =
        unitSource(aacTrackFormat(44100, lc().config, GetParam()), lc(), 1024, 44100);
    sp<MediaSource> decoder = createDecoder("AAC", source);
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder->start(), OK);

    std::vector<int16_t> pcm;
    for (size_t i = 0; i < lc().units.size(); ++i) {
        Output r = readOne(decoder);
        ASSERT_EQ(r.status, OK) << "unit " << i;
        // 1024 frames of two channels.
        ASSERT_EQ(r.pcm().size(), 2048u) << "unit " << i;
        // The expected time is worked out from the unit's index, not by adding rounded steps. Unit
        // 1 is at 23219 and unit 2 at 46439, while twice 23219 would be 46438, so a decoder that
        // adds up truncated durations fails here.
        ASSERT_EQ(r.timeUs, static_cast<int64_t>(i) * 1024 * 1000000 / 44100) << "unit " << i;
        const std::vector<int16_t> samples = r.pcm();
        pcm.insert(pcm.end(), samples.begin(), samples.end());
    }
    EXPECT_EQ(readOne(decoder).status, ERROR_END_OF_STREAM);
    int32_t channels = 0, rate = 0;
    EXPECT_TRUE(decoder->getFormat()->findInt32(kKeyChannelCount, &channels));
    EXPECT_TRUE(decoder->getFormat()->findInt32(kKeySampleRate, &rate));
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(decoder->stop(), OK);

    const std::vector<int16_t> reference = referencePcm(lcStereo44100().path);
    // Equal sizes are required first, since the comparison below reads both arrays over the full
    // length.
    ASSERT_EQ(pcm.size(), reference.size());
    EXPECT_LE(maxDifference(pcm.data(), reference.data(), pcm.size()), 2);

    // Only the descriptor's bytes are logged, each by its position from 1,
    // labelled with the first four letters of "specific".
    const bool fromEsds = GetParam() == ConfigKey::kEsds;
    const std::string label("specific", 4);
    // Comparing with the flag tests both directions: the text must be there for the descriptor and
    // must be absent for the other key.
    EXPECT_EQ(log.contains(6, "AACDecoder", label + "[1] = 0x12"), fromEsds);
    EXPECT_EQ(log.contains(6, "AACDecoder", label + "[2] = 0x10"), fromEsds);
}

INSTANTIATE_TEST_SUITE_P(ConfigFrom, AacConfigKeyTest,
                         ::testing::Values(ConfigKey::kEsds, ConfigKey::kAacInfo));

TEST_F(AacDecoderTest, ThreeUnitsInOneBufferAreStampedFromItsTime) {
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(44100, lc().config));
    source->add(Step::timed(joined(lc(), 0, 3), 1000000));
    sp<MediaSource> decoder = createDecoder("AAC", source);
    ASSERT_EQ(decoder->start(), OK);

    // The buffer's time plus the play time of zero, one and two units: 23219 and 46439
    // microseconds at 44100 Hz.
    const int64_t expected[] = {1000000, 1023219, 1046439};
    for (int64_t timeUs : expected) {
        Output r = readOne(decoder);
        ASSERT_EQ(r.status, OK);
        EXPECT_EQ(r.pcm().size(), 2048u);
        EXPECT_EQ(r.timeUs, timeUs);
        // The three outputs come from one source read, so the rest of the buffer is held between
        // calls.
        EXPECT_EQ(source->reads().size(), 1u);
    }
    EXPECT_EQ(readOne(decoder).status, ERROR_END_OF_STREAM);
    // The second source read is the one that meets the end of the stream.
    EXPECT_EQ(source->reads().size(), 2u);
}

TEST_F(AacDecoderTest, DamagedUnitIsSkippedWithoutMessageOrSilence) {
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(44100, lc().config));
    // Only the first 40 bytes of the unit are kept, so its data ends early.
    std::vector<uint8_t> damaged(lc().units[11].begin(), lc().units[11].begin() + 40);
    source->add(Step::timed(lc().units[10], 100000));
    source->add(Step::timed(damaged, 123219));
    source->add(Step::timed(lc().units[12], 146439));
    sp<MediaSource> decoder = createDecoder("AAC", source);
    ASSERT_EQ(decoder->start(), OK);

    ASSERT_EQ(readOne(decoder).timeUs, 100000);
    // Capturing starts after the good unit, so the log holds only what the damaged one causes.
    LogCapture log;
    Output r = readOne(decoder);
    ASSERT_EQ(r.status, OK);
    // The output carries the third buffer's own time. A result of 123219 would mean that the
    // damaged unit had produced a frame.
    EXPECT_EQ(r.timeUs, 146439);
    EXPECT_EQ(r.pcm().size(), 2048u);
    // Against an array of zeros the largest difference is the loudest sample, so this proves real
    // audio and not a silent filler.
    EXPECT_GT(maxDifference(r.pcm().data(), std::vector<int16_t>(2048, 0).data(), 2048), 100);
    EXPECT_TRUE(log.withTag("AACDecoder").empty());
    // One decoder read consumed two source buffers: the damaged one and the good one after it.
    EXPECT_EQ(source->reads().size(), 3u);
    EXPECT_EQ(source->outstanding(), 0);
}

TEST_F(AacDecoderTest, FewerThanFourBytesLeftAreDropped) {
    for (size_t extra = 1; extra <= 3; ++extra) {
        sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(44100, lc().config));
        std::vector<uint8_t> padded = lc().units[5];
        // The tail follows a complete unit, so decoding that unit succeeds and only the leftovers
        // are in question.
        padded.insert(padded.end(), extra, 0xA5);
        source->add(Step::timed(padded, 0));
        source->add(Step::timed(lc().units[6], 500000));
        sp<MediaSource> decoder = createDecoder("AAC", source);
        ASSERT_EQ(decoder->start(), OK);

        EXPECT_EQ(readOne(decoder).status, OK);
        // The buffer must go back during the read that used its last whole unit, not when the next
        // read begins.
        EXPECT_EQ(source->outstanding(), 0) << extra << " bytes left held";
        Output r = readOne(decoder);
        EXPECT_EQ(r.status, OK);
        // 500000 is far from the 23219 that a running clock would give, so the time must come from
        // the second buffer.
        EXPECT_EQ(r.timeUs, 500000) << extra;
        EXPECT_EQ(source->reads().size(), 2u) << extra;
    }
}

TEST_F(AacDecoderTest, EqualConsecutiveTimesRunOn) {
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(44100, lc().config));
    source->add(Step::timed(lc().units[0], 2000000));
    source->add(Step::timed(lc().units[1], 2000000));
    source->add(Step::buffer(lc().units[2]));
    sp<MediaSource> decoder = createDecoder("AAC", source);
    ASSERT_EQ(decoder->start(), OK);
    EXPECT_EQ(readOne(decoder).timeUs, 2000000);
    // The second buffer repeats the time of the first, and the clock advances by one unit, 23219,
    // instead of standing still.
    EXPECT_EQ(readOne(decoder).timeUs, 2023219);
    // A buffer without a time also runs on outside a seek.
    EXPECT_EQ(readOne(decoder).timeUs, 2046439);
}

// Decodes `before` reads, seeks to unit `target` and returns the next two
// outputs; checks what the source saw.
std::vector<Output> seekAfter(const AacUnits& lc, int before, size_t target) {
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(44100, lc.config));
    source->add(Step::timed(joined(lc, 0, 3), 0));
    // After the first buffer each step holds one unit stamped 10000 times its index, so an
    // output's time tells which unit it came from.
    for (size_t i = 3; i < 60; ++i) source->add(Step::timed(lc.units[i], 10000 * i));
    // The first step holds units 0 to 2, so unit n sits in step n - 2: unit 40 is step 38.
    source->onSeek(900000, target - 2);
    sp<MediaSource> decoder = createDecoder("AAC", source);
    EXPECT_EQ(decoder->start(), OK);
    for (int i = 0; i < before; ++i) EXPECT_EQ(readOne(decoder).status, OK);
    const size_t readsBefore = source->reads().size();

    MediaSource::ReadOptions seek;
    seek.setSeekTo(900000);
    std::vector<Output> out;
    out.push_back(readOne(decoder, &seek));
    out.push_back(readOne(decoder));
    // Each of the two outputs needs its own source read. Units still held from before the seek
    // would have made this number smaller.
    EXPECT_EQ(source->reads().size(), readsBefore + 2);
    EXPECT_TRUE(source->reads()[readsBefore].seek);
    EXPECT_EQ(source->reads()[readsBefore].seekTimeUs, 900000);
    // The seek is passed on once; the read after it goes on from there.
    EXPECT_FALSE(source->reads()[readsBefore + 1].seek);
    EXPECT_EQ(source->outstanding(), 0);
    return out;
}

TEST_F(AacDecoderTest, SeekDropsHeldInputAndStartsTheHistoryAfresh) {
    const size_t target = 40;
    // One read leaves two units of the first buffer held; ten reads leave
    // none, with a different history.
    std::vector<Output> held = seekAfter(lc(), 1, target);
    // Ten reads use up the first buffer and seven single units, so nothing is held when the seek
    // comes.
    std::vector<Output> later = seekAfter(lc(), 10, target);
    ASSERT_EQ(held[0].status, OK);
    EXPECT_EQ(held[0].pcm().size(), 2048u);
    // The stamp is 400000, the time of the buffer reached, and not the 900000 that was asked for.
    EXPECT_EQ(held[0].timeUs, 10000 * static_cast<int64_t>(target));
    EXPECT_EQ(held[1].timeUs, 10000 * static_cast<int64_t>(target + 1));

    // The output is what a decoder started at the target gives, whatever
    // was decoded before the seek.
    sp<ScriptedSource> fresh = new ScriptedSource(aacTrackFormat(44100, lc().config));
    fresh->add(Step::timed(lc().units[target], 0));
    // These times only need to differ, since nothing but the samples is compared.
    fresh->add(Step::timed(lc().units[target + 1], 1));
    sp<MediaSource> reference = createDecoder("AAC", fresh);
    ASSERT_EQ(reference->start(), OK);
    for (size_t i = 0; i < 2; ++i) {
        const std::vector<int16_t> expected = readOne(reference).pcm();
        // The samples must match exactly. Overlap left over from units decoded before the seek
        // would change the first output.
        EXPECT_EQ(held[i].pcm(), expected) << "output " << i;
        EXPECT_EQ(later[i].pcm(), expected) << "output " << i;
    }
}

TEST_F(AacDecoderTest, RestartAfterStopDecodesTheSameAgain) {
    sp<ScriptedSource> source = unitSource(aacTrackFormat(44100, lc().config), lc(), 1024, 44100);
    sp<MediaSource> decoder = createDecoder("AAC", source);
    ASSERT_EQ(decoder->start(), OK);
    std::vector<int16_t> first = readOne(decoder).pcm();
    ASSERT_EQ(decoder->stop(), OK);
    MediaSource::ReadOptions rewind;
    // Sends a seek to time 0 back to the first step, so the restarted decoder gets the same unit
    // again.
    source->onSeek(0, 0);
    ASSERT_EQ(decoder->start(), OK);
    rewind.setSeekTo(0);
    Output again = readOne(decoder, &rewind);
    ASSERT_EQ(again.status, OK);
    // Equality shows that stop and start leave nothing of the first run in the decoder's state.
    EXPECT_EQ(again.pcm(), first);
    EXPECT_EQ(source->startCount(), 2);
    EXPECT_EQ(source->stopCount(), 1);
}

TEST(AacDecoderConfig, TrackWithoutConfigurationEndsEveryRead) {
    LogCapture log;
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(44100, {}, ConfigKey::kNone));
    source->add(Step::timed({1, 2, 3, 4, 5}, 0));
    sp<MediaSource> decoder = createDecoder("AAC", source);
    ASSERT_NE(decoder, nullptr);
    // The whole list is compared, so these two messages must come in this order with no other
    // under the tag.
    EXPECT_EQ(log.withTag("AACDecoder"),
              (std::vector<std::string>{"4 Try Faad Decoder.\n",
                                        "4 aacdecoder can't support this stream"}));
    ASSERT_EQ(decoder->start(), OK);
    for (int i = 0; i < 3; ++i) {
        // Clearing before each read makes every read log the message again, not just the first.
        log.clear();
        EXPECT_EQ(readOne(decoder).status, ERROR_END_OF_STREAM);
        EXPECT_EQ(log.withTag("AACDecoder"),
                  std::vector<std::string>{"6 mInitCheck is not OK, so end aac audio stream"});
    }
    // The queued buffer is never asked for: without a configuration the reads end before they
    // reach the source.
    EXPECT_TRUE(source->reads().empty());
    EXPECT_EQ(decoder->stop(), OK);
}

TEST(AacDecoderConfig, MalformedDescriptorIsNotUsed) {
    // A descriptor whose DecoderConfigDescriptor claims more bytes than it has,
    // around a configuration that would otherwise decode.
    std::vector<uint8_t> esds = esdsAround({0x12, 0x10});
    // Five bytes of the outer descriptor come first, then the inner tag at index 5 and its length
    // at index 6. The true length is 17; the new value claims 127 while 20 bytes follow.
    esds[6] = 0x7F;
    sp<MetaData> format = aacTrackFormat(44100, {}, ConfigKey::kNone);
    format->setData(kKeyESDS, 0, esds.data(), esds.size());
    LogCapture log;
    sp<ScriptedSource> source = new ScriptedSource(format);
    sp<MediaSource> decoder = createDecoder("AAC", source);
    // The failure has to be found while parsing, before the decoder is tried at all.
    EXPECT_FALSE(log.contains(4, "AACDecoder", "Try Faad Decoder.\n"));
    EXPECT_TRUE(
        log.contains(6, "AACDecoder", "malformed ESDS, so aac audio stream cannot be configured"));
    ASSERT_EQ(decoder->start(), OK);
    EXPECT_EQ(readOne(decoder).status, ERROR_END_OF_STREAM);
    EXPECT_TRUE(source->reads().empty());
}

TEST_F(AacDecoderTest, SourceStatusPassesThroughAndHeldInputSurvivesIt) {
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(44100, lc().config));
    source->add(Step::fail(-1234));
    source->add(Step::timed(lc().units[0], 0));
    sp<MediaSource> decoder = createDecoder("AAC", source);
    ASSERT_EQ(decoder->start(), OK);
    // The pointer starts with a non-null marker that is never followed, so the null check below
    // proves that a failing read clears it.
    MediaBuffer* buffer = reinterpret_cast<MediaBuffer*>(0x1);
    EXPECT_EQ(decoder->read(&buffer), -1234);
    EXPECT_EQ(buffer, nullptr);
    // An error from the source does not end the stream: the next read takes the next step as
    // usual.
    EXPECT_EQ(readOne(decoder).status, OK);
}

class AacSurroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (lcSurround48000().stream.units.size() < 50) GTEST_SKIP() << "ffmpeg could not encode";
    }
};

TEST_F(AacSurroundTest, FiveOneIsMixedToTheFrontPair) {
    const AacUnits& s = lcSurround48000().stream;
    ASSERT_EQ(s.channels, 6);
    sp<MediaSource> decoder =
        createDecoder("AAC", unitSource(aacTrackFormat(48000, s.config), s, 1024, 48000));
    ASSERT_EQ(decoder->start(), OK);
    // The format may change from six channels to two on the way, and such notices are read past,
    // so only audio is counted.
    const Decoded decoded = readAll(decoder, FormatChanges::kAreReadPast);
    const std::vector<int16_t> pcm = decoded.pcm();
    EXPECT_EQ(decoded.outputs, s.units.size());
    // Each output has 1024 frames of two channels, although the stream carries six.
    EXPECT_EQ(pcm.size(), decoded.outputs * 2048);
    int32_t channels = 0;
    decoder->getFormat()->findInt32(kKeyChannelCount, &channels);
    EXPECT_EQ(channels, 2);

    // The reference's six channels come in the order FL FR FC LFE BL BR.
    const std::vector<int16_t> six = referencePcm(lcSurround48000().path);
    // Both sides must have the same number of frames before they are compared one by one.
    ASSERT_EQ(six.size() / 6, pcm.size() / 2);
    std::vector<int16_t> mixed(pcm.size());
    for (size_t i = 0; i < mixed.size() / 2; ++i) {
        // Each part is halved before adding, so the sum stays between -32768 and 32766 and needs
        // no clipping. A centre of 1000 and a left of 301 give 500 + 150 = 650. The other three
        // channels have no part in the result.
        const int16_t centre = six[6 * i + 2] >> 1;
        mixed[2 * i] = static_cast<int16_t>(centre + (six[6 * i] >> 1));
        mixed[2 * i + 1] = static_cast<int16_t>(centre + (six[6 * i + 1] >> 1));
    }
    EXPECT_LE(maxDifference(pcm.data(), mixed.data(), pcm.size()), 2);
}

class AacImplicitSbrTest : public ::testing::Test {
protected:
    // This stream is read from a corpus on disk and not encoded here, so a missing corpus skips
    // the tests.
    void SetUp() override {
        if (implicitSbrPs().stream.units.empty()) {
            GTEST_SKIP() << "corpus not found at " << KZ_CORPUS_DIR;
        }
    }
    const AacUnits& sbr() { return implicitSbrPs().stream; }
};

TEST_F(AacImplicitSbrTest, CoreRateTrackReportsTheDoubledRateOnceThenDecodesTheFirstUnitAgain) {
    ASSERT_EQ(sbr().sampleRate, 22050);
    sp<ScriptedSource> source = unitSource(aacTrackFormat(22050, sbr().config), sbr(), 1024, 22050);
    sp<MediaSource> decoder = createDecoder("AAC", source);
    ASSERT_EQ(decoder->start(), OK);

    // The first read brings no audio, only the notice that the format differs from what the track
    // announced.
    EXPECT_EQ(readOne(decoder).status, INFO_FORMAT_CHANGED);
    int32_t rate = 0;
    decoder->getFormat()->findInt32(kKeySampleRate, &rate);
    EXPECT_EQ(rate, 44100);
    Output first = readOne(decoder);
    ASSERT_EQ(first.status, OK);
    // 2048 frames of two channels: the output has twice the frames of a 1024-frame core unit.
    EXPECT_EQ(first.pcm().size(), 4096u);
    EXPECT_EQ(first.timeUs, 0);
    // Still one source read, so the unit that caused the notice was held and is decoded again for
    // this output.
    EXPECT_EQ(source->reads().size(), 1u);
    std::vector<int16_t> pcm = first.pcm();
    // Unit 0 has been used by the read above, so the loop starts at 1 and each later unit gives
    // one output.
    for (size_t i = 1; i < sbr().units.size(); ++i) {
        Output r = readOne(decoder);
        ASSERT_EQ(r.status, OK) << i;
        ASSERT_EQ(r.pcm().size(), 4096u) << i;
        const std::vector<int16_t> samples = r.pcm();
        pcm.insert(pcm.end(), samples.begin(), samples.end());
    }

    // A track announcing the output rate gets no format change and decodes
    // each unit once; the repeat above must not differ from that.
    sp<MediaSource> direct =
        createDecoder("AAC", unitSource(aacTrackFormat(44100, sbr().config), sbr(), 2048, 44100));
    ASSERT_EQ(direct->start(), OK);
    // The first read is made by hand because readAll would pass over a format change; here its
    // status must be OK at once.
    Output directFirst = readOne(direct);
    ASSERT_EQ(directFirst.status, OK);
    EXPECT_EQ(directFirst.pcm().size(), 4096u);
    std::vector<int16_t> directPcm = directFirst.pcm();
    const std::vector<int16_t> rest = readAll(direct, FormatChanges::kAreReadPast).pcm();
    directPcm.insert(directPcm.end(), rest.begin(), rest.end());
    // Exact equality shows that decoding the first unit twice leaves no trace in any later sample.
    EXPECT_EQ(pcm, directPcm);
}

}  // namespace
