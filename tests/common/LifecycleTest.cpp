// The life cycle every decoder shares: the output format built from the
// track, start and stop, and the CHECKs with the texts the device build
// gives them. A row per decoder, with its log tag, the source path and
// lines of its checks, and a track format it takes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "AacHarness.h"
#include "DecoderHarness.h"
#include "FakeWmaPro.h"
#include "LogCapture.h"
#include "WavTestUtil.h"
#include "WmaProTrack.h"
#include "WmaTestUtil.h"

using namespace android;
using namespace kztest;

namespace {

struct DecoderRow {
    const char* name;       // the factory's name for the decoder
    const char* component;  // the output format's decoder component
    size_t outputBytes;     // the capacity of its output buffer on its track format
    const char* tag;        // its log tag; null for none
    const char* source;     // the source path its CHECK messages give
    const char* rateExpr;   // its sample-rate CHECK as written
    int channelsLine;       // 0: the decoder does not require a channel count
    int rateLine;
    int startLine;         // start when started
    int stopLine;          // stop when not started
    int negativeSeekLine;  // a seek to a negative time
    int untimedLine;       // a buffer without time read for a seek
    sp<MetaData> (*trackFormat)();
    // What the source serves: buffers the constructor takes, then one
    // without a time.
    std::vector<Step> (*script)();
};

const char* const kChannelsExpr = "srcFormat->findInt32(kKeyChannelCount, &mNumChannels)";
const char* const kMemberRateExpr = "srcFormat->findInt32(kKeySampleRate, &mSampleRate)";

sp<MetaData> stereo44100() { return trackFormat(2, 44100); }

// Name, component, output bytes, tag, source path, rate CHECK; the lines of
// the channel, rate, start, stop, negative-seek and untimed-buffer CHECKs;
// track format and script.
const DecoderRow kDecoders[] = {
    {"WAV", "WAVDecoder", 16384, "WAVDecoder",
     "frameworks/av/media/libstagefright/kzaudiodecoder/wavdec/WAVDecoder", kMemberRateExpr, 53, 54,
     106, 136, 168, 291,
     [] {
         const Bytes info = wavInfo(1, 2, 44100, 16);
         return trackFormat(2, 44100, &info);
     },
     [] { return std::vector<Step>{Step::buffer(counting(8192))}; }},
    {"AAC", "AACDecoder", 24576, "AACDecoder",
     "frameworks/av/media/libstagefright/kzaudiodecoder/aacdec/AACDecoder",
     "srcFormat->findInt32(kKeySampleRate, &sampleRate)", 0, 58, 176, 193, 235, 268,
     [] {
         return aacTrackFormat(44100, {0x12, 0x10});
     },
     [] {
         return std::vector<Step>{Step::buffer({0x21, 0x10, 0x04, 0x60, 0x8C, 0x1C})};
     }},
    {"WMA", "WMADecoder", 8192, nullptr,
     "frameworks/av/media/libstagefright/kzaudiodecoder/wmadec/WMADecoder", kMemberRateExpr, 52, 53,
     89, 128, 163, 206, stereo44100,
     [] { return std::vector<Step>{Step::buffer(DecoderInfo{}.bytes())}; }},
    {"WMAPRO", "WMAPRODecoder", 3145728, "WMAProDecoder",
     "frameworks/av/media/libstagefright/kzaudiodecoder/wmapro/WMAPRODecoder", kMemberRateExpr, 106,
     107, 217, 236, 274, 336, [] { return wmaprotest::makeFormat(wmaprotest::TrackFormat()); },
     [] {
         return std::vector<Step>{Step::buffer(payload(Bytes(36, 0x11))),
                                  Step::buffer(payload({1, 2, 3}))};
     }},
};

void PrintTo(const DecoderRow& row, std::ostream* os) { *os << row.name; }

class DecoderRowTest : public ::testing::TestWithParam<DecoderRow> {
protected:
    void SetUp() override {
        printAssertConditions();
        fakewmapro::reset();
    }

    // The stderr text of the row's failed CHECK of `expr` at `line`.
    std::string failure(int line, const std::string& expr) const {
        const std::string cond = "!(" + expr + ")";
        return checkFailurePattern(GetParam().tag, GetParam().source, line, cond.c_str(),
                                   expr.c_str());
    }

    // The row's decoder over its script, on its track format less `missing`.
    sp<MediaSource> decoder(uint32_t missing = 0) {
        sp<MetaData> format = GetParam().trackFormat();
        if (missing) format->remove(missing);
        return decoderOver(format);
    }

    sp<MediaSource> decoderOver(const sp<MetaData>& format) {
        source = new ScriptedSource(format);
        for (Step& step : GetParam().script()) source->add(std::move(step));
        return createDecoder(GetParam().name, source);
    }

    sp<MediaSource> startedDecoder() {
        sp<MediaSource> started = decoder();
        EXPECT_EQ(OK, started->start());
        return started;
    }

    // The source of the decoder made last.
    sp<ScriptedSource> source;
};

class LifecycleCheckDeathTest : public DecoderRowTest {};
class LifecycleTest : public DecoderRowTest {};

MediaSource::ReadOptions seekTo(int64_t timeUs) {
    MediaSource::ReadOptions options;
    options.setSeekTo(timeUs);
    return options;
}

TEST_P(LifecycleCheckDeathTest, TrackWithoutChannelCountOrRate) {
    const DecoderRow& row = GetParam();
    if (row.channelsLine) {
        EXPECT_DEATH(decoder(kKeyChannelCount), failure(row.channelsLine, kChannelsExpr));
    } else {
        EXPECT_NE(nullptr, decoder(kKeyChannelCount));
    }
    EXPECT_DEATH(decoder(kKeySampleRate), failure(row.rateLine, row.rateExpr));
}

TEST_P(LifecycleCheckDeathTest, StartTwiceAndStopUnstarted) {
    sp<MediaSource> unstarted = decoder();
    EXPECT_DEATH(unstarted->stop(), failure(GetParam().stopLine, "mStarted"));
    ASSERT_EQ(OK, unstarted->start());
    EXPECT_DEATH(unstarted->start(), failure(GetParam().startLine, "!mStarted"));
}

TEST_P(LifecycleCheckDeathTest, NegativeSeekAndUntimedBufferAfterASeek) {
    sp<MediaSource> started = startedDecoder();
    MediaBuffer* buffer = nullptr;
    const MediaSource::ReadOptions negative = seekTo(-1);
    EXPECT_DEATH(started->read(&buffer, &negative),
                 failure(GetParam().negativeSeekLine, "seekTimeUs >= 0"));
    const MediaSource::ReadOptions seek = seekTo(0);
    EXPECT_DEATH(started->read(&buffer, &seek), failure(GetParam().untimedLine, "seekTimeUs < 0"));
}

// Without a seek, a buffer without time is read as any other.
TEST_P(LifecycleTest, UntimedBufferWithoutASeekIsRead) {
    sp<MediaSource> started = startedDecoder();
    ::testing::internal::CaptureStdout();  // the WMA layers' trace
    const Output out = readOne(started);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(OK, out.status);
}

// The output format is raw PCM of the track's channel count and rate, with
// the track's duration when it has one, named after the decoder.
TEST_P(LifecycleTest, OutputFormatComesFromTheTrack) {
    for (const bool withDuration : {false, true}) {
        sp<MetaData> track = GetParam().trackFormat();
        if (withDuration) track->setInt64(kKeyDuration, 1234567);
        const sp<MetaData> format = decoderOver(track)->getFormat();
        const char* text = nullptr;
        ASSERT_TRUE(format->findCString(kKeyMimeType, &text));
        EXPECT_STREQ("audio/raw", text);
        ASSERT_TRUE(format->findCString(kKeyDecoderComponent, &text));
        EXPECT_STREQ(GetParam().component, text);
        int32_t value = 0;
        EXPECT_TRUE(format->findInt32(kKeyChannelCount, &value));
        EXPECT_EQ(2, value);
        EXPECT_TRUE(format->findInt32(kKeySampleRate, &value));
        EXPECT_EQ(44100, value);
        int64_t durationUs = -1;
        EXPECT_EQ(withDuration, format->findInt64(kKeyDuration, &durationUs));
        EXPECT_EQ(withDuration ? 1234567 : -1, durationUs);
    }
}

// start starts the source and makes the output buffer; stop gives back
// whatever input is held and stops the source; a decoder can start again.
TEST_P(LifecycleTest, StartAndStopDriveTheSourceAndTheOutputBuffer) {
    sp<MediaSource> unstarted = decoder();
    EXPECT_EQ(0, source->startCount());
    EXPECT_EQ(ERROR_UNSUPPORTED, unstarted->pause());
    ASSERT_EQ(OK, unstarted->start());
    EXPECT_EQ(1, source->startCount());
    ::testing::internal::CaptureStdout();  // the WMA layers' trace
    const Output out = readOne(unstarted);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(OK, out.status);
    EXPECT_EQ(GetParam().outputBytes, out.capacity);
    EXPECT_EQ(OK, unstarted->stop());
    EXPECT_EQ(1, source->stopCount());
    EXPECT_EQ(0, source->outstanding());
    EXPECT_EQ(OK, unstarted->start());
    EXPECT_EQ(2, source->startCount());
}

std::string rowName(const ::testing::TestParamInfo<DecoderRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Decoders, LifecycleCheckDeathTest, ::testing::ValuesIn(kDecoders),
                         rowName);
INSTANTIATE_TEST_SUITE_P(Decoders, LifecycleTest, ::testing::ValuesIn(kDecoders), rowName);

}  // namespace
