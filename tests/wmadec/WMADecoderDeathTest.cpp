/*
 * Checks that misuse of the WMA decoder aborts with the exact check message. Each fatal call runs
 * in the child process of EXPECT_DEATH, so the parent's decoder and source keep the state they had
 * before it. The tests rely on this to go on using the same objects after a death.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "LogCapture.h"
#include "WmaDecoderHarness.h"

using namespace android;
using namespace kztest;

namespace {

const char* kSource = "frameworks/av/media/libstagefright/kzaudiodecoder/wmadec/WMADecoder";

// The line numbers passed in are those of the checks in the decoder's source, so moving a check
// there means updating its number here.
std::string expected(const char* cond, int line, const char* expr) {
    return checkFailurePattern(nullptr, kSource, line, cond, expr);
}

sp<MediaSource> makeDecoder(const sp<ScriptedSource>& source) {
    // Clears the properties first, so that settings left by an earlier test do not reach the
    // factory.
    kzprop::clearAll();
    return CreateKzAudioDecoder(source, "WMA");
}

TEST(WMADecoderDeathTest, TrackWithoutChannelCountOrRate) {
    printAssertConditions();
    sp<MetaData> noChannels = new MetaData;
    noChannels->setInt32(kKeySampleRate, 44100);
    // The decoder is made inside the death statement because the check fires during construction.
    EXPECT_DEATH(makeDecoder(new ScriptedSource(noChannels)),
                 expected("!(srcFormat->findInt32(kKeyChannelCount, &mNumChannels))", 52,
                          "srcFormat->findInt32(kKeyChannelCount, &mNumChannels)"));
    sp<MetaData> noRate = new MetaData;
    noRate->setInt32(kKeyChannelCount, 2);
    EXPECT_DEATH(makeDecoder(new ScriptedSource(noRate)),
                 expected("!(srcFormat->findInt32(kKeySampleRate, &mSampleRate))", 53,
                          "srcFormat->findInt32(kKeySampleRate, &mSampleRate)"));
}

TEST(WMADecoderDeathTest, StartTwiceAndStopUnstarted) {
    printAssertConditions();
    sp<MediaSource> decoder = makeDecoder(new ScriptedSource(wmaTrackFormat(2, 44100)));
    // The stop dies in the child only; here the decoder is still unstarted, so the start below can
    // succeed.
    EXPECT_DEATH(decoder->stop(), expected("!(mStarted)", 128, "mStarted"));
    ASSERT_EQ(OK, decoder->start());
    EXPECT_DEATH(decoder->start(), expected("!(!mStarted)", 89, "!mStarted"));
}

TEST(WMADecoderDeathTest, NegativeSeekAndUntimedBufferAfterASeek) {
    printAssertConditions();
    sp<ScriptedSource> source = new ScriptedSource(wmaTrackFormat(2, 44100));
    // Added without a time, unlike Step::timed; the second death below depends on it.
    source->add(Step::buffer(DecoderInfo{}.bytes()));
    sp<MediaSource> decoder = makeDecoder(source);
    ASSERT_EQ(OK, decoder->start());
    MediaBuffer* buffer = nullptr;
    MediaSource::ReadOptions negative;
    negative.setSeekTo(-1);
    EXPECT_DEATH(decoder->read(&buffer, &negative),
                 expected("!(seekTimeUs >= 0)", 163, "seekTimeUs >= 0"));
    MediaSource::ReadOptions seek;
    // Zero passes the first check, seekTimeUs >= 0, so the read gets as far as the buffer and
    // fails on its missing time.
    seek.setSeekTo(0);
    EXPECT_DEATH(decoder->read(&buffer, &seek),
                 expected("!(seekTimeUs < 0)", 206, "seekTimeUs < 0"));
    // Without a seek an untimed buffer is fine.
    ::testing::internal::CaptureStdout();
    // The reads that died took the buffer in their own processes, so it is still first in this
    // source.
    EXPECT_EQ(OK, decoder->read(&buffer));
    fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    buffer->release();
}

}  // namespace
