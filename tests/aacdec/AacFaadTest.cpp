// Streams the engine refuses go to FAAD2: AAC Main, 960-sample frames, and
// what FAAD2 does with them frame by frame.
#include <gtest/gtest.h>

#include "AacHarness.h"
#include "AacTestStreams.h"
#include "LogCapture.h"

using namespace android;
using namespace kztest;

namespace {

// The value starts at 0, so a key absent from the format reads as 0 and fails the comparisons made
// with it.
int32_t formatValue(const sp<MediaSource>& decoder, uint32_t key) {
    int32_t value = 0;
    decoder->getFormat()->findInt32(key, &value);
    return value;
}

void skipUnlessEncoded(const EncodedStream& s) {
    if (s.stream.units.size() < 10) GTEST_SKIP() << "ffmpeg could not encode";
}

// Three access units share one source buffer, so the decoder has to find each unit's end itself.
// The track claims 44100 Hz while the configuration says 48000, which shows that the reported rate
// comes from the stream.
TEST(AacFaadTest, MainStereoGoesToFaadWithItsRateAndChannels) {
    const EncodedStream& main = mainStereo48000();
    skipUnlessEncoded(main);
    // The capture has to exist before createDecoder, because the choice of library is logged
    // during creation.
    LogCapture log;
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(44100, main.stream.config));
    std::vector<uint8_t> units;
    for (size_t i = 0; i < 3; ++i) {
        units.insert(units.end(), main.stream.units[i].begin(), main.stream.units[i].end());
    }
    source->add(Step::timed(units, 500000));
    sp<MediaSource> decoder = createDecoder("AAC", source);
    EXPECT_TRUE(log.contains(4, "AACDecoder", "Try Faad Decoder.\n"));
    EXPECT_TRUE(log.contains(4, "AACDecoder", "samplerate = 48000, channels = 2"));
    EXPECT_EQ(formatValue(decoder, kKeySampleRate), 48000);
    EXPECT_EQ(formatValue(decoder, kKeyChannelCount), 2);
    ASSERT_EQ(decoder->start(), OK);

    // The library's first frame is empty but stamped; the next ones are full
    // frames, 21333 us apart.
    Output first = readOne(decoder);
    ASSERT_EQ(first.status, OK);
    EXPECT_TRUE(first.pcm().empty());
    EXPECT_EQ(first.timeUs, 500000);
    // Cleared so that the copy message checked below belongs to one of the next two reads: 2048
    // samples of two bytes make its 4096.
    log.clear();
    Output second = readOne(decoder);
    Output third = readOne(decoder);
    ASSERT_EQ(second.status, OK);
    EXPECT_EQ(second.pcm().size(), 2048u);
    // The empty first frame takes up no time, so the second output carries the same stamp. The
    // third adds 1024 * 1000000 / 48000 = 21333.
    EXPECT_EQ(second.timeUs, 500000);
    EXPECT_EQ(third.timeUs, 521333);
    EXPECT_TRUE(log.contains(4, "AACDecoder", "--->copy outputdata len 4096"));
    // One source read for three outputs shows that the rest of the buffer was held between calls.
    EXPECT_EQ(source->reads().size(), 1u);
}

// The access units go through the decoder and the encoded file through the faad command. Both keep
// the empty first frame, so no alignment is needed and equality is exact.
TEST(AacFaadTest, WholeMainStreamIsIdenticalToTheFaadCommand) {
    const EncodedStream& main = mainStereo48000();
    skipUnlessEncoded(main);
    sp<MediaSource> decoder = createDecoder(
        "AAC", unitSource(aacTrackFormat(48000, main.stream.config), main.stream, 1024, 48000));
    ASSERT_EQ(decoder->start(), OK);
    // Format changes are read past, so one in mid-stream does not end the collection early.
    const std::vector<int16_t> pcm = readAll(decoder, FormatChanges::kAreReadPast).pcm();

    const std::vector<int16_t> reference = faadPcm(main.path);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(pcm, reference);
}

TEST(AacFaadTest, MonoComesOutAsStereo) {
    const EncodedStream& mono = mainMono44100();
    skipUnlessEncoded(mono);
    sp<MediaSource> decoder = createDecoder(
        "AAC", unitSource(aacTrackFormat(44100, mono.stream.config), mono.stream, 1024, 44100));
    EXPECT_EQ(formatValue(decoder, kKeyChannelCount), 2);
    ASSERT_EQ(decoder->start(), OK);
    const std::vector<int16_t> pcm = readAll(decoder, FormatChanges::kAreReadPast).pcm();
    // More than ten stereo frames must arrive, or the loop below could pass with nothing to
    // compare.
    ASSERT_GT(pcm.size(), 2048u * 10);
    size_t differing = 0;
    // Counts the pairs whose left and right values differ, so a failure gives one total and not a
    // message for each sample.
    for (size_t i = 0; i < pcm.size(); i += 2) differing += pcm[i] != pcm[i + 1];
    EXPECT_EQ(differing, 0u);
}

// The track format says two channels, so the six reported here must come from the stream itself.
TEST(AacFaadTest, SurroundKeepsSixChannels) {
    const EncodedStream& surround = mainSurround48000();
    skipUnlessEncoded(surround);
    std::vector<uint8_t> units = surround.stream.units[0];
    for (size_t i = 1; i < 4; ++i) {
        units.insert(units.end(), surround.stream.units[i].begin(), surround.stream.units[i].end());
    }
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(48000, surround.stream.config));
    source->add(Step::timed(units, 0));
    sp<MediaSource> decoder = createDecoder("AAC", source);
    EXPECT_EQ(formatValue(decoder, kKeyChannelCount), 6);
    ASSERT_EQ(decoder->start(), OK);
    EXPECT_TRUE(readOne(decoder).pcm().empty());
    Output full = readOne(decoder);
    // 1024 samples in six channels of two bytes each: 12288 bytes.
    EXPECT_EQ(full.pcm().size() * 2, 12288u);
    EXPECT_EQ(full.timeUs, 0);
    // The product is 1024000000, which still fits a 32-bit int; the result is 21333.
    EXPECT_EQ(readOne(decoder).timeUs, 1024 * 1000000 / 48000);
}

// Frames with too many channels must not stop playback: each gives zeros and moves the clock on by
// its full length.
TEST(AacFaadTest, MoreThanSixChannelsPlayAsTimedSilence) {
    struct Case {
        const EncodedStream* encoded;
        int32_t trackRate;
        size_t silentSamples;     // twice the reported samples in bytes, within the buffer
        int64_t samplesPerFrame;  // per channel, at the library's 48000 Hz
    };
    // Eight channels of 1024 samples fit the output buffer; with the rate
    // doubled for implicit SBR, 2048 do not, and the silence is cut to the
    // whole frames that fit.
    const Case cases[] = {
        {&mainOctal48000(), 48000, 8 * 1024, 1024},
        {&mainOctal24000(), 24000, 24576 / 2, 2048},
    };
    for (const Case& c : cases) {
        skipUnlessEncoded(*c.encoded);
        // Every unit stamped alike, so that the times run on from the
        // frames' own lengths (each silent frame drops its buffer).
        sp<ScriptedSource> source =
            new ScriptedSource(aacTrackFormat(c.trackRate, c.encoded->stream.config));
        for (size_t i = 0; i < 5; ++i) source->add(Step::timed(c.encoded->stream.units[i], 7000));
        sp<MediaSource> decoder = createDecoder("AAC", source);
        // The format keeps the library's real channel count although such frames are not played.
        EXPECT_GT(formatValue(decoder, kKeyChannelCount), 6);
        EXPECT_EQ(formatValue(decoder, kKeySampleRate), 48000);
        ASSERT_EQ(decoder->start(), OK);
        readOne(decoder);  // the library's empty first frame
        for (size_t i = 1; i < 5; ++i) {
            // A new capture for each frame, so every one has to log the messages itself.
            LogCapture log;
            Output r = readOne(decoder);
            ASSERT_EQ(r.status, OK);
            EXPECT_TRUE(log.contains(5, "AACDecoder", "Now do not support channels > 6.\n"));
            EXPECT_TRUE(log.contains(6, "AACDecoder", "NeAACDecDecode error: error = 255.\n"));
            EXPECT_TRUE(log.contains(6, "AACDecoder",
                                     "AAC decoder returned error 10, substituting silence"));
            // Compares length and content together: exactly the expected number of samples, all
            // zero.
            EXPECT_EQ(r.pcm(), std::vector<int16_t>(c.silentSamples, 0)) << c.encoded->path;
            // The time advances by the frame's samples per channel.
            EXPECT_EQ(r.timeUs,
                      7000 + static_cast<int64_t>(i - 1) * c.samplesPerFrame * 1000000 / 48000)
                << c.encoded->path;
        }
    }
}

// The third buffer holds junk followed by a good unit. After the failure the good unit must go
// too, since the decoder cannot tell where it would begin.
TEST(AacFaadTest, RejectedFrameGivesItsSilenceAndDropsTheBuffer) {
    const EncodedStream& main = mainStereo48000();
    skipUnlessEncoded(main);
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(48000, main.stream.config));
    source->add(Step::timed(main.stream.units[0], 0));
    source->add(Step::timed(main.stream.units[1], 21333));
    std::vector<uint8_t> junk(64);
    // A fixed pattern, so each run feeds the same bytes: 11, 48, 85 and so on, wrapping at 256.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 37 + 11);
    junk.insert(junk.end(), main.stream.units[2].begin(), main.stream.units[2].end());
    source->add(Step::timed(junk, 42666));
    source->add(Step::timed(main.stream.units[3], 64000));
    sp<MediaSource> decoder = createDecoder("AAC", source);
    ASSERT_EQ(decoder->start(), OK);
    readOne(decoder);
    readOne(decoder);

    // Started after the two good reads, so the two lines expected below belong to the rejected
    // frame alone.
    LogCapture log;
    Output rejected = readOne(decoder);
    ASSERT_EQ(rejected.status, OK);
    EXPECT_EQ(rejected.timeUs, 42666);
    // Only the content is checked; the length of the silence is left open.
    EXPECT_TRUE(std::all_of(rejected.bytes.begin(), rejected.bytes.end(),
                            [](uint8_t b) { return b == 0; }));
    ASSERT_EQ(log.withTag("AACDecoder").size(), 2u);
    // The library's error number is left open by matching only the start of the line; the leading
    // 6 is Android's error priority.
    EXPECT_EQ(log.withTag("AACDecoder")[0].rfind("6 NeAACDecDecode error: error = ", 0), 0u);
    EXPECT_EQ(log.withTag("AACDecoder")[1],
              "6 AAC decoder returned error 10, substituting silence");
    // The failed buffer is already released when read returns, not at the next call.
    EXPECT_EQ(source->outstanding(), 0);

    Output next = readOne(decoder);
    EXPECT_EQ(next.timeUs, 64000);
    // Four buffers, four source reads: the good unit behind the junk gave no output of its own.
    EXPECT_EQ(source->reads().size(), 4u);
}

// In bits, 0x12 0x14 is 00010 (LC), 0100 (44100 Hz), 0010 (stereo), then the frame length flag set
// to 1. The source holds no units, so the choice must be made from the configuration alone.
TEST(AacFaadTest, ShortFramesAreRefusedByTheEngine) {
    // AAC LC, 44100 Hz, stereo, frameLengthFlag set: 960-sample frames.
    LogCapture log;
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(22050, {0x12, 0x14}));
    sp<MediaSource> decoder = createDecoder("AAC", source);
    EXPECT_TRUE(log.contains(4, "AACDecoder", "Try Faad Decoder.\n"));
    EXPECT_TRUE(log.contains(4, "AACDecoder", "samplerate = 44100, channels = 2"));
    EXPECT_EQ(formatValue(decoder, kKeySampleRate), 44100);
}

// Creation and start still succeed; the refusal appears in the log and then as the end of the
// stream on the first read.
TEST(AacFaadTest, ConfigurationNeitherDecoderTakesEndsTheStream) {
    // Object type 31 with escape: nothing decodes it.
    LogCapture log;
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(44100, {0xF8, 0x00, 0x10}));
    sp<MediaSource> decoder = createDecoder("AAC", source);
    EXPECT_TRUE(log.contains(4, "AACDecoder", "aacdecoder can't support this stream"));
    ASSERT_EQ(decoder->start(), OK);
    EXPECT_EQ(readOne(decoder).status, ERROR_END_OF_STREAM);
}

}  // namespace

namespace {

// A seek must discard the units still held from the old position. The stamps are 10000 us apart,
// unlike the 21333 us a frame lasts, so the times show whether they come from the buffers or from
// a running count.
TEST(AacFaadTest, SeekDropsHeldInputAndKeepsTheLibraryRunning) {
    const EncodedStream& main = mainStereo48000();
    skipUnlessEncoded(main);
    sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(48000, main.stream.config));
    std::vector<uint8_t> first;
    for (size_t i = 0; i < 4; ++i) {
        first.insert(first.end(), main.stream.units[i].begin(), main.stream.units[i].end());
    }
    source->add(Step::timed(first, 0));
    for (size_t i = 4; i < 30; ++i) source->add(Step::timed(main.stream.units[i], 10000 * i));
    // The first step holds units 0 to 3, so step k holds unit k + 3, and step 20 is stamped
    // 230000.
    source->onSeek(250000, 20);  // unit 23
    sp<MediaSource> decoder = createDecoder("AAC", source);
    ASSERT_EQ(decoder->start(), OK);
    readOne(decoder);
    readOne(decoder);
    // Units 2 and 3 are still waiting in the first buffer; without held input the seek would have
    // nothing to drop.
    ASSERT_EQ(source->outstanding(), 1);

    MediaSource::ReadOptions seek;
    seek.setSeekTo(250000);
    Output r = readOne(decoder, &seek);
    ASSERT_EQ(r.status, OK);
    // The output carries the time at which the source landed, not the 250000 that was asked for.
    EXPECT_EQ(r.timeUs, 230000);
    // The decoder has to pass the seek on to its source.
    EXPECT_TRUE(source->reads().back().seek);
    // The library is not reset: its history runs on, and the unit after the
    // seek gives a full frame at once.
    EXPECT_EQ(r.pcm().size(), 2048u);
    // The next buffer's own stamp; counting on from the last frame would give 251333.
    EXPECT_EQ(readOne(decoder).timeUs, 240000);
}

// Stopping and starting again must repeat the first run exactly, which a library with leftover
// history would not do.
TEST(AacFaadTest, RestartAfterStopOpensTheLibraryAnew) {
    const EncodedStream& main = mainStereo48000();
    skipUnlessEncoded(main);
    sp<ScriptedSource> source =
        unitSource(aacTrackFormat(48000, main.stream.config), main.stream, 1024, 48000);
    sp<MediaSource> decoder = createDecoder("AAC", source);
    ASSERT_EQ(decoder->start(), OK);
    // Braced initialisers are evaluated from left to right, so before[0] is the first read and
    // before[1] the second.
    const Output before[2] = {readOne(decoder), readOne(decoder)};
    ASSERT_EQ(decoder->stop(), OK);

    LogCapture log;
    // Set before the restart, so that the rewind on the first read finds step 0 again.
    source->onSeek(0, 0);
    ASSERT_EQ(decoder->start(), OK);
    // The capture began after stop, so this message can come only from the second start.
    EXPECT_TRUE(log.contains(4, "AACDecoder", "Try Faad Decoder.\n"));
    MediaSource::ReadOptions rewind;
    rewind.setSeekTo(0);
    // A library that ran on from the first run would give a full frame at
    // once; a new one starts with its empty first frame again.
    Output first = readOne(decoder, &rewind);
    Output second = readOne(decoder);
    ASSERT_EQ(first.status, OK);
    EXPECT_TRUE(first.pcm().empty());
    EXPECT_EQ(second.pcm(), before[1].pcm());
    EXPECT_EQ(second.timeUs, before[1].timeUs);
}
}  // namespace
