/*
 * Checks that misuse of the WAV decoder aborts the process with the right assertion. Tests build a
 * decoder over a scripted source, make one wrong call inside EXPECT_DEATH and match the failure
 * text. The fatal call runs in a child process, so the parent's decoder and source keep their
 * state for the next step.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "WavTestUtil.h"
#include "framework/Properties.h"

using namespace android;
using namespace kztest;

namespace {

const char* kSource = "frameworks/av/media/libstagefright/kzaudiodecoder/wavdec/WAVDecoder";

// The pattern includes the line of the check in the decoder's source, so moving a check there
// means updating the number passed here.
std::string expected(const char* cond, int line, const char* expr) {
    return checkFailurePattern("WAVDecoder", kSource, line, cond, expr);
}

sp<MediaSource> makeDecoder(const sp<ScriptedSource>& source) {
    kzprop::clearAll();
    return CreateKzAudioDecoder(source, "WAV");
}

TEST(WavDecoderDeathTest, TrackWithoutChannelCountOrRate) {
    printAssertConditions();
    sp<MetaData> noChannels = new MetaData;
    noChannels->setInt32(kKeySampleRate, 8000);
    EXPECT_DEATH(makeDecoder(new ScriptedSource(noChannels)),
                 expected("!(srcFormat->findInt32(kKeyChannelCount, &mNumChannels))", 53,
                          "srcFormat->findInt32(kKeyChannelCount, &mNumChannels)"));
    sp<MetaData> noRate = new MetaData;
    noRate->setInt32(kKeyChannelCount, 2);
    EXPECT_DEATH(makeDecoder(new ScriptedSource(noRate)),
                 expected("!(srcFormat->findInt32(kKeySampleRate, &mSampleRate))", 54,
                          "srcFormat->findInt32(kKeySampleRate, &mSampleRate)"));
}

TEST(WavDecoderDeathTest, StartTwiceAndStopUnstarted) {
    printAssertConditions();
    sp<ScriptedSource> source = new ScriptedSource(trackFormat(2, 44100));
    sp<MediaSource> decoder = makeDecoder(source);
    // The abort happens in the child, so this decoder is still unstarted and the start below
    // succeeds.
    EXPECT_DEATH(decoder->stop(), expected("!(mStarted)", 136, "mStarted"));
    ASSERT_EQ(OK, decoder->start());
    EXPECT_DEATH(decoder->start(), expected("!(!mStarted)", 106, "!mStarted"));
}

TEST(WavDecoderDeathTest, NegativeSeekAndUntimedBufferAfterASeek) {
    printAssertConditions();
    const Bytes info = wavInfo(1, 2, 44100, 16);
    sp<ScriptedSource> source = new ScriptedSource(trackFormat(2, 44100, &info));
    source->add(Step::buffer(counting(8192)));  // no time
    sp<MediaSource> decoder = makeDecoder(source);
    ASSERT_EQ(OK, decoder->start());
    MediaBuffer* buffer;
    MediaSource::ReadOptions negative;
    negative.setSeekTo(-1);
    EXPECT_DEATH(decoder->read(&buffer, &negative),
                 expected("!(seekTimeUs >= 0)", 168, "seekTimeUs >= 0"));
    MediaSource::ReadOptions seek;
    seek.setSeekTo(0);
    // A seek to 0 passes the check for negative times; the decoder then meets a buffer with no
    // time while the seek is still pending.
    EXPECT_DEATH(decoder->read(&buffer, &seek),
                 expected("!(seekTimeUs < 0)", 291, "seekTimeUs < 0"));
}

}  // namespace
