// Every CHECK of the decoder, with its message and condition text.
#include <gtest/gtest.h>

#include "FakeWmaPro.h"
#include "KzAudioDecoder.h"
#include "LogCapture.h"
#include "ScriptedSource.h"
#include "WmaProTrack.h"

using namespace android;
using kztest::ScriptedSource;
using kztest::Step;
using wmaprotest::lengthPrefixed;
using wmaprotest::TrackFormat;

namespace {

const std::vector<uint8_t> kHeader(36, 0x11);

sp<MediaSource> decoderOver(const TrackFormat& track, std::vector<Step> later = {}) {
    sp<ScriptedSource> source = new ScriptedSource(wmaprotest::makeFormat(track));
    source->add(Step::buffer(lengthPrefixed(kHeader)));
    for (Step& step : later) source->add(std::move(step));
    return CreateKzAudioDecoder(source, "WMAPRO");
}

const char* const kSource =
    "frameworks/av/media/libstagefright/kzaudiodecoder/wmapro/WMAPRODecoder";

// The stderr text of a failed CHECK at `line` of `expr`, as a regular
// expression.
std::string checkFailure(int line, const std::string& expr) {
    const std::string cond = "!(" + expr + ")";
    return kztest::checkFailurePattern("WMAProDecoder", kSource, line, cond.c_str(), expr.c_str());
}

struct CheckCase {
    const char* name;
    int line;
    const char* expr;
    void (*trigger)();
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

TrackFormat without(bool TrackFormat::*key) {
    TrackFormat track;
    track.*key = false;
    return track;
}

void seekTo(const sp<MediaSource>& decoder, int64_t timeUs) {
    MediaSource::ReadOptions options;
    options.setSeekTo(timeUs);
    MediaBuffer* buffer = nullptr;
    decoder->read(&buffer, &options);
}

const CheckCase kChecks[] = {
    {"no channel count", 106, "srcFormat->findInt32(kKeyChannelCount, &mNumChannels)",
     [] { decoderOver(without(&TrackFormat::withChannels)); }},
    {"no sample rate", 107, "srcFormat->findInt32(kKeySampleRate, &mSampleRate)",
     [] { decoderOver(without(&TrackFormat::withSampleRate)); }},
    {"no track count", 139, "srcFormat->findInt32(kKeyWmvTrackCnt, &wmvTrackCnt)",
     [] { decoderOver(without(&TrackFormat::withTrackCount)); }},
    {"no first pos", 140, "srcFormat->findInt32(kKeyWma3FirstPos, &first)",
     [] { decoderOver(without(&TrackFormat::withFirstPos)); }},
    {"started twice", 217, "!mStarted",
     [] {
         sp<MediaSource> decoder = decoderOver(TrackFormat());
         decoder->start();
         decoder->start();
     }},
    {"stopped unstarted", 236, "mStarted", [] { decoderOver(TrackFormat())->stop(); }},
    {"negative seek", 274, "seekTimeUs >= 0",
     [] {
         sp<MediaSource> decoder = decoderOver(TrackFormat());
         decoder->start();
         seekTo(decoder, -1);
     }},
    {"untimed buffer after a seek", 336, "seekTimeUs < 0",
     [] {
         sp<MediaSource> decoder =
             decoderOver(TrackFormat(), {Step::buffer(lengthPrefixed({1, 2, 3}))});
         decoder->start();
         seekTo(decoder, 0);
     }},
};

class WmaProCheckDeathTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(WmaProCheckDeathTest, StopsWithTheSourceLineAndExpression) {
    const CheckCase& c = GetParam();
    kztest::printAssertConditions();
    fakewmapro::reset();
    EXPECT_DEATH(c.trigger(), checkFailure(c.line, c.expr));
}

INSTANTIATE_TEST_SUITE_P(Checks, WmaProCheckDeathTest, ::testing::ValuesIn(kChecks),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// An untimed buffer without a seek is decoded as usual.
TEST(WmaProCheckTest, AnUntimedBufferWithoutASeekIsDecoded) {
    fakewmapro::reset();
    sp<MediaSource> decoder = decoderOver(TrackFormat(), {Step::buffer(lengthPrefixed({1, 2, 3}))});
    ASSERT_EQ(OK, decoder->start());
    MediaBuffer* buffer = nullptr;
    ASSERT_EQ(OK, decoder->read(&buffer));
    buffer->release();
}

}  // namespace
