// The decoder's contract with the WMA Pro library, pinned with the fake
// library that this binary links: the plugin's dlopen of the plain library
// name finds it already loaded.
#include <gtest/gtest.h>

#include "DecoderHarness.h"
#include "FakeWmaPro.h"
#include "LogCapture.h"
#include "ReadAllocations.h"
#include "ScriptedSource.h"
#include "WmaProTrack.h"
#include "framework/MediaDefs.h"

using namespace android;
using fakewmapro::Entry;
using kztest::ScriptedSource;
using kztest::Step;
using wmaprotest::bytesFrom;
using wmaprotest::concat;
using wmaprotest::lengthPrefixed;
using wmaprotest::TrackFormat;

namespace {

using kztest::createDecoder;
using kztest::Output;
using kztest::readOne;

// Log checks filter on this tag, so it must equal the decoder's own tag exactly.
const char* const kTag = "WMAProDecoder";

// The first byte of an output, -1 for an empty one: the fake library fills
// an output with the first byte of its payload.
int firstByteOf(const Output& out) { return out.bytes.empty() ? -1 : out.bytes[0]; }

// The bytes count up from 0x10 to 0x33, so the first and last byte the library sees show that the
// length word was skipped and the header passed whole.
const std::vector<uint8_t> kHeader = bytesFrom(0x10, 36);

// Fixture for tests that drive one decoder over a scripted source and then look at three records:
// the fake library's calls, the source's counters and the captured log.
class WmaProDecoderTest : public ::testing::Test {
protected:
    // The fake's call log is global to the process and tests count its entries absolutely, so
    // calls left by an earlier test would break them.
    void SetUp() override { fakewmapro::reset(); }

    // A source whose first buffer is [L][header] and whose later buffers are
    // payloads of 100 bytes, the n-th starting with byte 0xA0 + n.
    sp<ScriptedSource> audioOnlySource(const TrackFormat& track, int payloads) {
        sp<ScriptedSource> source = new ScriptedSource(wmaprotest::makeFormat(track));
        source->add(Step::buffer(lengthPrefixed(kHeader)));
        for (int n = 0; n < payloads; ++n) {
            // Times start at 3500000 and rise by 500000, far from zero, so an output time copied
            // from the input cannot pass for one counted from frames.
            source->add(Step::timed(lengthPrefixed(bytesFrom(0xA0 + n, 100)), 500000 * (n + 7)));
        }
        return source;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. With several
    // matches the first is returned.
    const fakewmapro::Call& onlyCall(Entry entry) {
        EXPECT_EQ(1u, fakewmapro::countOf(entry));
        for (const fakewmapro::Call& c : fakewmapro::calls()) {
            if (c.entry == entry) return c;
        }
        // Static, so the returned reference stays valid when no call matched; the caller's checks
        // then fail on an empty call instead of crashing.
        static const fakewmapro::Call none{};
        return none;
    }
};

// Pins everything construction does before start: one source read, two library calls in order,
// three log lines and the output format.
TEST_F(WmaProDecoderTest, ConstructionInitialisesFromTheFirstBufferAndDescribesTheOutput) {
    TrackFormat track;
    track.durationUs = 3684000;
    sp<ScriptedSource> source = audioOnlySource(track, 1);
    kztest::LogCapture capture;
    sp<MediaSource> decoder = createDecoder("WMAPRO", source);

    // The first buffer is read before start, without options, and released.
    ASSERT_EQ(1u, source->reads().size());
    EXPECT_FALSE(source->reads()[0].seek);
    EXPECT_EQ(0, source->startCount());
    EXPECT_EQ(0, source->outstanding());

    // Exactly two calls, with init first: it writes the handle that the stream selection then
    // needs.
    ASSERT_EQ(2u, fakewmapro::calls().size());
    const fakewmapro::Call& init = fakewmapro::calls()[0];
    EXPECT_EQ(Entry::kInit, init.entry);
    EXPECT_EQ(36, init.length);
    EXPECT_EQ(0x10, init.head[0]);
    EXPECT_EQ(0x10 + 35, init.last);
    const fakewmapro::Call& streamNo = fakewmapro::calls()[1];
    EXPECT_EQ(Entry::kSetStreamNo, streamNo.entry);
    EXPECT_EQ(1, streamNo.length);  // no kKeyWmaAudioStreamNo: stream 1
    EXPECT_NE(nullptr, streamNo.handle);

    // Compares the complete list, so an extra, missing or reordered line fails as well as a
    // changed one. The spaces before the line ends are part of the text.
    EXPECT_EQ((std::vector<std::string>{"3 Start Call InitWmaPro,hasvideo is 0  ,first =36 \n",
                                        "6 FIRST = 36 ,*p32= 36 N",
                                        "3 End Call InitWmaPro res=0,len=36\n"}),
              capture.withTag(kTag));

    sp<MetaData> format = decoder->getFormat();
    const char* mime;
    ASSERT_TRUE(format->findCString(kKeyMimeType, &mime));
    EXPECT_STREQ(MEDIA_MIMETYPE_AUDIO_RAW, mime);
    const char* component;
    ASSERT_TRUE(format->findCString(kKeyDecoderComponent, &component));
    EXPECT_STREQ("WMAPRODecoder", component);
    int32_t value;
    EXPECT_TRUE(format->findInt32(kKeySampleRate, &value));
    EXPECT_EQ(44100, value);
    EXPECT_TRUE(format->findInt32(kKeyChannelCount, &value));
    EXPECT_EQ(2, value);
    int64_t durationUs;
    EXPECT_TRUE(format->findInt64(kKeyDuration, &durationUs));
    EXPECT_EQ(3684000, durationUs);
}

// The stream is selected during construction, so a source without payloads is enough.
TEST_F(WmaProDecoderTest, TheTrackStreamNumberIsSelected) {
    TrackFormat track;
    track.streamNo = 3;
    sp<MediaSource> decoder = createDecoder("WMAPRO", audioOnlySource(track, 0));
    EXPECT_EQ(3, onlyCall(Entry::kSetStreamNo).length);
}

// The time of the second read shows which channel count the frame arithmetic uses. Two channels
// make 4096 / 4 = 1024 frames, or 23219 us at 44100 Hz; six would make 341 frames, about 7.7 ms.
TEST_F(WmaProDecoderTest, MoreThanTwoTrackChannelsAreAnnouncedAndCountedAsTwo) {
    TrackFormat track;
    track.channels = 6;
    kztest::LogCapture capture;
    sp<MediaSource> decoder = createDecoder("WMAPRO", audioOnlySource(track, 2));
    int32_t channels;
    ASSERT_TRUE(decoder->getFormat()->findInt32(kKeyChannelCount, &channels));
    EXPECT_EQ(2, channels);
    EXPECT_TRUE(capture.contains(3, kTag, "numChannels is 6 \n"));

    ASSERT_EQ(OK, decoder->start());
    EXPECT_EQ(0, readOne(decoder).timeUs);
    EXPECT_EQ(23219, readOne(decoder).timeUs);  // 4096 bytes are 1024 stereo frames
}

// The three shapes of the first buffer.
struct FirstBufferCase {
    const char* name;
    // Chooses the rule for the header length: with 1 it is the length word of the first buffer,
    // with 2 it is firstPos.
    int32_t trackCount;
    size_t headerBytes;
    size_t payloadBytes;  // behind the header in the first buffer
    int32_t firstPos;
    int32_t initLength;         // header length given to InitWmaPro
    int32_t firstDecodeLength;  // payload of the first read
    // Includes the read made by construction: 1 means the first output came from bytes kept from
    // the first buffer, 2 that another buffer was fetched.
    size_t sourceReadsAfterFirstRead;
    bool logsFirstBufferUsedUp;
};

// GoogleTest finds this overload by argument type and prints the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const FirstBufferCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class WmaProFirstBufferTest : public WmaProDecoderTest,
                              public ::testing::WithParamInterface<FirstBufferCase> {};

TEST_P(WmaProFirstBufferTest, HeaderInitialisesAndTheFirstReadDecodesTheRightPayload) {
    const FirstBufferCase& c = GetParam();
    TrackFormat track;
    track.trackCount = c.trackCount;
    track.firstPos = c.firstPos;
    sp<ScriptedSource> source = new ScriptedSource(wmaprotest::makeFormat(track));
    // The length word covers header and payload together. In the case "video with payload" it is
    // 500, and firstPos 100 splits that into 100 header and 400 payload bytes.
    source->add(Step::buffer(
        lengthPrefixed(concat(bytesFrom(0x10, c.headerBytes), bytesFrom(0x50, c.payloadBytes)))));
    // Its 64 bytes differ from every payload size in the first buffers, so the decoded length
    // alone tells which buffer was used.
    source->add(Step::timed(lengthPrefixed(bytesFrom(0xC0, 64)), 0));

    kztest::LogCapture capture;
    sp<MediaSource> decoder = createDecoder("WMAPRO", source);
    EXPECT_EQ(c.initLength, onlyCall(Entry::kInit).length);
    EXPECT_EQ(c.logsFirstBufferUsedUp, capture.contains(6, kTag, "FIRST mInputBuffer\n"));

    ASSERT_EQ(OK, decoder->start());
    const Output first = readOne(decoder);
    ASSERT_EQ(OK, first.status);
    EXPECT_EQ(c.sourceReadsAfterFirstRead, source->reads().size());
    const fakewmapro::Call& decode = fakewmapro::calls().back();
    EXPECT_EQ(Entry::kDecode, decode.entry);
    EXPECT_EQ(c.firstDecodeLength, decode.length);
    // A length of 64 means the second buffer, whose bytes start at 0xC0; otherwise the payload
    // kept from the first buffer, starting at 0x50, was decoded.
    const int expectedFirst = c.firstDecodeLength == 64 ? 0xC0 : 0x50;
    EXPECT_EQ(expectedFirst, decode.head[0]);
    EXPECT_EQ(expectedFirst, firstByteOf(first));
    EXPECT_EQ(0, first.timeUs);
    // Once decoded, the kept first buffer must go back to the source just like one read later.
    EXPECT_EQ(0, source->outstanding());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, WmaProFirstBufferTest,
    ::testing::Values(
        // Audio only: the whole first buffer is header; reads start at the second.
        FirstBufferCase{"audio only", 1, 36, 0, 36, 36, 64, 2, false},
        // Audio only takes L as the header length whatever kKeyWma3FirstPos says.
        FirstBufferCase{"audio only, other first pos", 1, 36, 0, 7, 36, 64, 2, false},
        // Video, 100 header bytes and 400 payload bytes: the first read decodes
        // the 400 without reading the source.
        FirstBufferCase{"video with payload", 2, 100, 400, 100, 100, 400, 1, false},
        // Video with the header filling the buffer: used up, logged.
        FirstBufferCase{"video, header only", 2, 100, 0, 100, 100, 64, 2, true}),
    [](const ::testing::TestParamInfo<FirstBufferCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, and names
        // must be unique within the suite. "video, header only" becomes "video__header_only", with
        // one underscore for the comma and one for the space.
        std::string name = info.param.name;
        for (char& ch : name) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold.
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// The payloads carry times from 3500000 on, yet the outputs must start at 0.
TEST_F(WmaProDecoderTest, TimesCountFramesFromZeroAndIgnoreInputTimes) {
    sp<ScriptedSource> source = audioOnlySource(TrackFormat(), 3);
    sp<MediaSource> decoder = createDecoder("WMAPRO", source);
    ASSERT_EQ(OK, decoder->start());
    EXPECT_EQ(1, source->startCount());
    std::vector<int64_t> times;
    for (int i = 0; i < 3; ++i) {
        const Output out = readOne(decoder);
        ASSERT_EQ(OK, out.status);
        EXPECT_EQ(4096u, out.bytes.size());
        EXPECT_EQ(0xA0 + i, firstByteOf(out));  // one payload per read, in order
        times.push_back(out.timeUs);
    }
    // Each time comes from the total frame count, not from adding rounded durations: 2048 *
    // 1000000 / 44100 is 46439, while twice 23219 would be 46438.
    EXPECT_EQ((std::vector<int64_t>{0, 23219, 46439}), times);
    EXPECT_EQ(ERROR_END_OF_STREAM, readOne(decoder).status);
    // The read that met the end of the stream must not have called the library.
    EXPECT_EQ(3u, fakewmapro::countOf(Entry::kDecode));
}

// With one channel a frame takes 2 bytes, so 4096 bytes are 2048 frames, and 2048 / 8000 s is
// 256000 us.
TEST_F(WmaProDecoderTest, MonoFramesAreHalfTheBytes) {
    TrackFormat track;
    track.channels = 1;
    track.sampleRate = 8000;
    sp<MediaSource> decoder = createDecoder("WMAPRO", audioOnlySource(track, 2));
    ASSERT_EQ(OK, decoder->start());
    readOne(decoder);
    EXPECT_EQ(256000, readOne(decoder).timeUs);  // 2048 frames at 8000 Hz
}

TEST_F(WmaProDecoderTest, ASeekTakesTheNextBufferTimeAsItsBase) {
    sp<ScriptedSource> source = audioOnlySource(TrackFormat(), 6);
    // Step 0 is the header buffer, so step 4 is the payload with n = 3: first byte 0xA3, time
    // 500000 * 10. That time differs from the seek target on purpose, to show which of the two
    // becomes the base.
    source->onSeek(2000000, 4);  // continues at the fourth payload, time 5000000
    sp<MediaSource> decoder = createDecoder("WMAPRO", source);
    ASSERT_EQ(OK, decoder->start());
    // Two reads before the seek make the frame count nonzero, so a count that survived the seek
    // would show in the times below.
    readOne(decoder);
    readOne(decoder);

    kztest::LogCapture capture;
    MediaSource::ReadOptions options;
    options.setSeekTo(2000000);
    const Output afterSeek = readOne(decoder, &options);
    ASSERT_EQ(OK, afterSeek.status);
    EXPECT_TRUE(capture.contains(3, kTag, "seek time is 2000000 in read  \n"));
    ASSERT_TRUE(source->reads().back().seek);
    EXPECT_EQ(2000000, source->reads().back().seekTimeUs);
    EXPECT_EQ(5000000, afterSeek.timeUs);
    EXPECT_EQ(0xA3, firstByteOf(afterSeek));
    // Only the 1024 frames decoded since the seek are added to the new base.
    EXPECT_EQ(5000000 + 23219, readOne(decoder).timeUs);
}

// Without the drop, the first output after the seek would be the 40 bytes starting at 0x50, which
// belong to the old position.
TEST_F(WmaProDecoderTest, ASeekDropsTheFirstPayloadKeptFromInitialisation) {
    TrackFormat track;
    track.trackCount = 2;
    track.firstPos = 36;
    sp<ScriptedSource> source = new ScriptedSource(wmaprotest::makeFormat(track));
    source->add(Step::buffer(lengthPrefixed(concat(kHeader, bytesFrom(0x50, 40)))));
    source->add(Step::timed(lengthPrefixed(bytesFrom(0xC0, 64)), 1000000));
    // Step 1 is the payload at 1000000, right behind the header buffer.
    source->onSeek(1000000, 1);
    sp<MediaSource> decoder = createDecoder("WMAPRO", source);
    ASSERT_EQ(OK, decoder->start());
    MediaSource::ReadOptions options;
    options.setSeekTo(1000000);
    const Output out = readOne(decoder, &options);
    EXPECT_EQ(0xC0, firstByteOf(out));
    EXPECT_EQ(1000000, out.timeUs);
    EXPECT_EQ(0, source->outstanding());
}

// The limit is inclusive: 48000 starts and 48001 does not. A refused start must leave the source
// unstarted, so that nothing is left to stop.
TEST_F(WmaProDecoderTest, SampleRatesAbove48000AreRefusedAtStart) {
    for (int32_t rate : {8000, 48000, 48001, 96000}) {
        fakewmapro::reset();
        TrackFormat track;
        track.sampleRate = rate;
        sp<ScriptedSource> source = audioOnlySource(track, 1);
        kztest::LogCapture capture;
        sp<MediaSource> decoder = createDecoder("WMAPRO", source);  // construction succeeds
        const bool supported = rate <= 48000;
        EXPECT_EQ(supported ? OK : UNKNOWN_ERROR, decoder->start()) << rate;
        EXPECT_EQ(supported ? 1 : 0, source->startCount()) << rate;
        EXPECT_EQ(!supported,
                  capture.contains(6, kTag,
                                   " Samplerate is " + std::to_string(rate) + " ,Not Support \n"))
            << rate;
    }
}

// Values that would divide by zero are refused at start.
TEST_F(WmaProDecoderTest, ZeroRateOrChannelsAreRefusedAtStart) {
    // The sample rate divides the frame count to give a time, and the channel count divides the
    // byte count to give frames, so either being zero must be caught before the first read.
    const struct {
        int32_t channels;
        int32_t sampleRate;
        const char* line;
    } cases[] = {{2, 0, " Samplerate is 0 ,Not Support \n"},
                 {0, 44100, " Channel count is 0 ,Not Support \n"}};
    for (const auto& c : cases) {
        TrackFormat track;
        track.channels = c.channels;
        track.sampleRate = c.sampleRate;
        sp<MediaSource> decoder = createDecoder("WMAPRO", audioOnlySource(track, 1));
        // Capturing begins after construction, so the single line expected below is the one start
        // logs.
        kztest::LogCapture capture;
        EXPECT_EQ(UNKNOWN_ERROR, decoder->start());
        ASSERT_EQ(1u, capture.lines().size());
        EXPECT_EQ(c.line, capture.lines()[0].message);
    }
}

// An error does not end decoding for good: after the -5 the next read asks the source again and
// gets the end of its script.
TEST_F(WmaProDecoderTest, SourceStatusesPassThroughUnchanged) {
    sp<ScriptedSource> source = audioOnlySource(TrackFormat(), 1);
    source->add(Step::fail(-5));
    sp<MediaSource> decoder = createDecoder("WMAPRO", source);
    ASSERT_EQ(OK, decoder->start());
    EXPECT_EQ(OK, readOne(decoder).status);
    EXPECT_EQ(-5, readOne(decoder).status);
    EXPECT_EQ(ERROR_END_OF_STREAM, readOne(decoder).status);
}

// The library reports how many bytes it wrote. Zero and negative counts give an empty output, and
// a count above the capacity is cut to it.
TEST_F(WmaProDecoderTest, LibraryLengthsAreKeptInsideTheOutputBuffer) {
    const struct {
        int32_t reported;
        size_t length;
    } cases[] = {{0, 0},
                 {-8, 0},
                 {kWmaProPcmCapacity, kWmaProPcmCapacity},
                 {kWmaProPcmCapacity + 4, kWmaProPcmCapacity}};
    for (const auto& c : cases) {
        fakewmapro::reset();
        fakewmapro::behaviour().pcmBytes = c.reported;
        sp<MediaSource> decoder = createDecoder("WMAPRO", audioOnlySource(TrackFormat(), 2));
        ASSERT_EQ(OK, decoder->start());
        EXPECT_EQ(c.length, readOne(decoder).bytes.size()) << c.reported;
        // The second output's time shows that the limited length, not the reported one, advances
        // the frame count. A report of -8 therefore leaves the time at 0. The cast keeps the
        // product in 64 bits where size_t has only 32.
        EXPECT_EQ(static_cast<int64_t>(c.length / 4) * 1000000 / 44100, readOne(decoder).timeUs)
            << c.reported;
    }
}

// The forged length word also has its top bit set, so it is huge as an unsigned number and
// negative as a signed one. Both readings must end at the 10 bytes that are there, the last being
// 0x39.
TEST_F(WmaProDecoderTest, PayloadLengthsAreCutToTheBytesPresent) {
    sp<ScriptedSource> source = new ScriptedSource(wmaprotest::makeFormat(TrackFormat()));
    source->add(Step::buffer(lengthPrefixed(kHeader)));
    std::vector<uint8_t> overstated = lengthPrefixed(bytesFrom(0x30, 10));
    overstated[0] = 0xFF;  // claims 255 bytes
    overstated[3] = 0xFF;  // and far more: 0xFF0000FF
    source->add(Step::timed(overstated, 0));
    sp<MediaSource> decoder = createDecoder("WMAPRO", source);
    ASSERT_EQ(OK, decoder->start());
    readOne(decoder);
    EXPECT_EQ(10, fakewmapro::calls().back().length);
    EXPECT_EQ(0x30 + 9, fakewmapro::calls().back().last);
}

// The fake library reads the first payload byte before anything else, as a
// device library may: an empty payload must still point at a readable byte,
// and it still yields its one (empty) output.
TEST_F(WmaProDecoderTest, AnEmptyPayloadIsGivenAReadableAddress) {
    fakewmapro::behaviour().pcmBytes = 0;
    sp<ScriptedSource> source = new ScriptedSource(wmaprotest::makeFormat(TrackFormat()));
    source->add(Step::buffer(lengthPrefixed(kHeader)));
    source->add(Step::timed({0, 0, 0, 0}, 0));                  // length word 0, nothing behind
    source->add(Step::timed({0, 0, 0, 0, 0x55, 0x66}, 10000));  // length word 0, bytes behind
    source->add(Step::timed({1, 2}, 20000));                    // too short for a length word
    sp<MediaSource> decoder = createDecoder("WMAPRO", source);
    ASSERT_EQ(OK, decoder->start());
    // Each of the three buffers must reach the library as a decode of length 0. Skipping one would
    // bring the end of the stream a read too early.
    for (int read = 0; read < 3; ++read) {
        SCOPED_TRACE(read);
        const Output out = readOne(decoder);
        EXPECT_EQ(OK, out.status);
        EXPECT_TRUE(out.bytes.empty());
        EXPECT_EQ(Entry::kDecode, fakewmapro::calls().back().entry);
        EXPECT_EQ(0, fakewmapro::calls().back().length);
        EXPECT_FALSE(fakewmapro::calls().back().nullBytes);
    }
    EXPECT_EQ(ERROR_END_OF_STREAM, readOne(decoder).status);
}

// The test never calls stop, so the one stop counted on the source comes from the decoder's
// destructor.
TEST_F(WmaProDecoderTest, TheHandleIsEndedOnceAtDestructionAndTheStartedDecoderStopped) {
    sp<ScriptedSource> source = audioOnlySource(TrackFormat(), 2);
    {
        // The inner block holds the only reference to the decoder, so its closing brace destroys
        // it while the source stays available for the checks.
        sp<MediaSource> decoder = createDecoder("WMAPRO", source);
        ASSERT_EQ(OK, decoder->start());
        readOne(decoder);
        EXPECT_EQ(0u, fakewmapro::countOf(Entry::kEnd));
    }
    EXPECT_EQ(1, source->stopCount());
    EXPECT_EQ(0, source->outstanding());
    // The handle InitWmaPro wrote reaches every later call and is ended.
    const WmaProHandle handle = onlyCall(Entry::kSetStreamNo).handle;
    EXPECT_NE(nullptr, handle);
    // Going through onlyCall also checks that a single read made a single decode call, and that
    // the handle was ended just once.
    EXPECT_EQ(handle, onlyCall(Entry::kDecode).handle);
    EXPECT_EQ(handle, onlyCall(Entry::kEnd).handle);
    EXPECT_EQ(0, fakewmapro::liveHandles());
}

// The fake reports failure and supplies no handle, so the destructor has nothing to pass to the
// end call. The inner braces run that destructor before the count is checked.
TEST_F(WmaProDecoderTest, AHandleInitWmaProDidNotMakeIsNeverEnded) {
    fakewmapro::behaviour().giveHandle = false;
    fakewmapro::behaviour().initResult = -2;
    kztest::LogCapture capture;
    { sp<MediaSource> decoder = createDecoder("WMAPRO", audioOnlySource(TrackFormat(), 0)); }
    EXPECT_TRUE(capture.contains(3, kTag, "End Call InitWmaPro res=-2,len=36\n"));
    EXPECT_EQ(0u, fakewmapro::countOf(Entry::kEnd));
}

// The stream cannot be set up: no entry point is called, no buffer kept,
// and start refuses with one line saying why.
struct UnusableCase {
    const char* name;
    std::vector<Step> steps;
    // Decides how the header length is found, which is what makes the same 500-byte buffer usable
    // or not.
    TrackFormat track;
    const char* firstLog;  // logged during construction
};

void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

// A track count of 2 makes the decoder take the header length from firstPos, whatever value it is
// given, valid or not.
TrackFormat videoTrack(int32_t firstPos) {
    TrackFormat track;
    track.trackCount = 2;
    track.firstPos = firstPos;
    return track;
}

class WmaProUnusableStreamTest : public WmaProDecoderTest,
                                 public ::testing::WithParamInterface<UnusableCase> {};

// Construction must survive an unusable stream and give its buffer back at once; the failure
// reaches the caller only through start.
TEST_P(WmaProUnusableStreamTest, StartRefusesAndNoEntryPointIsCalled) {
    const UnusableCase& c = GetParam();
    sp<ScriptedSource> source = new ScriptedSource(wmaprotest::makeFormat(c.track));
    for (const Step& step : c.steps) source->add(step);
    kztest::LogCapture capture;
    {
        sp<MediaSource> decoder = createDecoder("WMAPRO", source);
        EXPECT_TRUE(capture.contains(6, kTag, c.firstLog)) << c.firstLog;
        EXPECT_EQ(0, source->outstanding());
        // Drops the construction messages so that exactly one line, from start, can be demanded.
        capture.clear();
        EXPECT_EQ(UNKNOWN_ERROR, decoder->start());
        ASSERT_EQ(1u, capture.lines().size());
        // A position of 0 means the message begins with this text; the reason after it differs
        // from case to case and is not compared.
        EXPECT_EQ(0u, capture.lines()[0].message.find("cannot decode: "));
        EXPECT_EQ(0, source->startCount());
    }
    // Checked after the decoder is gone, so it also covers calls its destructor might make.
    EXPECT_EQ(0u, fakewmapro::calls().size());
}

// The bad positions lie just outside the range on each side: 501 is one past a 500-byte buffer and
// -1 is one before it. A position equal to the buffer's length is valid and is tested as "video,
// header only".
INSTANTIATE_TEST_SUITE_P(
    Cases, WmaProUnusableStreamTest,
    ::testing::Values(
        UnusableCase{"first read fails",
                     {Step::fail(ERROR_END_OF_STREAM)},
                     TrackFormat(),
                     "read first buffer error -1011 \n"},
        UnusableCase{"no length word",
                     {Step::buffer({1, 2, 3})},
                     TrackFormat(),
                     "first buffer unusable: the first buffer holds no length word \n"},
        UnusableCase{"first pos beyond the buffer",
                     {Step::buffer(lengthPrefixed(bytesFrom(0, 500)))},
                     videoTrack(501),
                     "first buffer unusable: the header length lies outside the first buffer \n"},
        UnusableCase{"negative first pos",
                     {Step::buffer(lengthPrefixed(bytesFrom(0, 500)))},
                     videoTrack(-1),
                     "first buffer unusable: the header length lies outside the first buffer \n"}),
    [](const ::testing::TestParamInfo<UnusableCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// The payload kept at construction must go back even if start is never called, but the source was
// not started, so it must not be stopped either.
TEST_F(WmaProDecoderTest, ADecoderThatNeverStartedReleasesTheHeldPayload) {
    sp<ScriptedSource> source = new ScriptedSource(wmaprotest::makeFormat(videoTrack(36)));
    source->add(Step::buffer(lengthPrefixed(concat(kHeader, bytesFrom(0x50, 40)))));
    { sp<MediaSource> decoder = createDecoder("WMAPRO", source); }
    EXPECT_EQ(0, source->outstanding());
    EXPECT_EQ(0, source->stopCount());
}

// The first buffer's length word is 76: 36 header bytes, then 40 payload bytes that the decoder
// holds until a read, a seek or a stop.
TEST_F(WmaProDecoderTest, StopReleasesTheHeldPayloadAndARestartDecodesOn) {
    sp<ScriptedSource> source = new ScriptedSource(wmaprotest::makeFormat(videoTrack(36)));
    source->add(Step::buffer(lengthPrefixed(concat(kHeader, bytesFrom(0x50, 40)))));
    source->add(Step::timed(lengthPrefixed(bytesFrom(0xC0, 64)), 0));
    sp<MediaSource> decoder = createDecoder("WMAPRO", source);
    EXPECT_EQ(1, source->outstanding());  // the first payload is held
    ASSERT_EQ(OK, decoder->start());
    EXPECT_EQ(OK, decoder->stop());
    EXPECT_EQ(0, source->outstanding());
    EXPECT_EQ(1, source->stopCount());
    ASSERT_EQ(OK, decoder->start());
    // The released payload does not come back after the restart; decoding goes on with the next
    // buffer in the source's script.
    EXPECT_EQ(0xC0, firstByteOf(readOne(decoder)));
}

#ifdef KZ_COUNT_ALLOCATIONS
// Needs a build that counts allocations. The 4 warm-up reads and 30 counted ones use 34 of the 40
// payloads, so the end of the stream is not reached while counting.
TEST_F(WmaProDecoderTest, SteadyStateReadsAllocateNothing) {
    sp<ScriptedSource> source = audioOnlySource(TrackFormat(), 40);
    sp<MediaSource> decoder = createDecoder("WMAPRO", source);
    ASSERT_EQ(OK, decoder->start());
    for (int i = 0; i < 4; ++i) readOne(decoder);  // the source fills its pool

    EXPECT_EQ(0u, kztest::allocationsOfReads(decoder, 30));
}
#endif

}  // namespace
