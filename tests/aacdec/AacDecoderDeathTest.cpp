// The decoder's precondition checks stop the process with the texts the
// device build gives them.
#include <gtest/gtest.h>

#include <functional>

#include "AacHarness.h"
#include "LogCapture.h"
#include "framework/MediaDefs.h"

using namespace android;
using namespace kztest;

namespace {

const std::vector<uint8_t> kConfig = {0x12, 0x10};

sp<MediaSource> startedDecoder(const sp<ScriptedSource>& source) {
    sp<MediaSource> decoder = aacDecoder(source);
    decoder->start();
    return decoder;
}

// Starts a decoder on the source and makes its very first read a seek, so the seek checks are
// reached with no earlier output.
void readWithSeekTo(const sp<ScriptedSource>& source, int64_t timeUs) {
    MediaSource::ReadOptions seek;
    seek.setSeekTo(timeUs);
    readOnce(startedDecoder(source), &seek);
}

// One precondition: the text its check prints and an action that breaks it. The action is stored
// as a function so that building the table breaks nothing; it runs only inside the death
// statement.
struct CheckCase {
    int line;
    const char* expression;  // as a regular expression
    std::function<void()> violate;
};

TEST(AacDecoderDeathTest, ChecksStopWithTheirTexts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CheckCase cases[] = {
        {58, "srcFormat->findInt32\\(kKeySampleRate, &sampleRate\\)",
         [] {
             // No sample rate is set, so creation alone must stop the process; the decoder is
             // never started.
             sp<MetaData> noRate = new MetaData;
             noRate->setCString(kKeyMimeType, MEDIA_MIMETYPE_AUDIO_AAC);
             aacDecoder(new ScriptedSource(noRate));
         }},
        {176, "!mStarted",
         [] { startedDecoder(new ScriptedSource(aacTrackFormat(44100, kConfig)))->start(); }},
        {193, "mStarted",
         [] { aacDecoder(new ScriptedSource(aacTrackFormat(44100, kConfig)))->stop(); }},
        {235, "seekTimeUs >= 0",
         [] { readWithSeekTo(new ScriptedSource(aacTrackFormat(44100, kConfig)), -1); }},
        {268, "seekTimeUs < 0",
         [] {
             sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(44100, kConfig));
             // This step has no time, and a seek needs one from the first buffer it reaches.
             source->add(Step::buffer({0x21, 0x10, 0x04, 0x60, 0x8C, 0x1C}));
             readWithSeekTo(source, 0);
         }},
    };
    for (const CheckCase& c : cases) {
        // The pattern fixes the order of the output: the condition text ends its own line, and a
        // later line holds the fatal log entry with its tag, source name and CHECK text. The
        // expression appears in both, so a mismatch in either one fails the case.
        const std::string expected =
            std::string("condition: !\\(") + c.expression +
            "\\)\n.*F/AACDecoder: "
            "frameworks/av/media/libstagefright/kzaudiodecoder/aacdec/AACDecoder:" +
            std::to_string(c.line) + " CHECK\\(" + c.expression + "\\) failed\\.";
        // The process is started anew for each case, so one broken precondition cannot affect the
        // next.
        EXPECT_DEATH(
            {
                printAssertConditions();
                c.violate();
            },
            expected)
            << "line " << c.line;
    }
}

}  // namespace
