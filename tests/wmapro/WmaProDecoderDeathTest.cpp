// The decoder's own CHECKs, with their messages and condition texts.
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

sp<MediaSource> decoderOver(const TrackFormat& track) {
    sp<ScriptedSource> source = new ScriptedSource(wmaprotest::makeFormat(track));
    source->add(Step::buffer(lengthPrefixed(kHeader)));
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

// The checks of the track keys only this decoder reads; those of the life
// cycle every decoder shares are in the decoders' common table.
const CheckCase kChecks[] = {
    {"no track count", 139, "srcFormat->findInt32(kKeyWmvTrackCnt, &wmvTrackCnt)",
     [] { decoderOver(without(&TrackFormat::withTrackCount)); }},
    {"no first pos", 140, "srcFormat->findInt32(kKeyWma3FirstPos, &first)",
     [] { decoderOver(without(&TrackFormat::withFirstPos)); }},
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

}  // namespace
