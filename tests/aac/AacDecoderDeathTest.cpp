// The decoder's precondition checks stop the process with the texts the
// device build gives them.
#include <gtest/gtest.h>

#include "AacHarness.h"
#include "AacTestStreams.h"
#include "LogCapture.h"
#include "framework/MediaDefs.h"

using namespace android;
using namespace kztest;

namespace {

const char* const kSource = "frameworks/av/media/libstagefright/kzaudiodecoder/aacdec/AACDecoder";

// Builds the pattern that the dying process must print: the CHECK text first, then the condition
// text, with anything between them. The group with the newline lets the match run over several
// lines. The expression goes in twice as a regular expression, so callers escape its parentheses.
std::string expected(int line, const std::string& expr) {
    return std::string(kSource) + ":" + std::to_string(line) + " CHECK\\(" + expr +
           "\\) failed\\.(.|\n)*condition: !\\(" + expr + "\\)";
}

sp<MediaSource> startedDecoder(const sp<ScriptedSource>& source) {
    sp<MediaSource> decoder = aacDecoder(source);
    decoder->start();
    return decoder;
}

TEST(AacDecoderDeathTest, ChecksStopWithTheirTexts) {
    // In this style the test program is started again for each death statement, so each one runs
    // in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<uint8_t> config = {0x12, 0x10};

    // The format has a MIME type but no sample rate, so creating the decoder is enough to stop the
    // process.
    sp<MetaData> noRate = new MetaData;
    noRate->setCString(kKeyMimeType, MEDIA_MIMETYPE_AUDIO_AAC);
    EXPECT_DEATH(
        {
            printAssertConditions();
            aacDecoder(new ScriptedSource(noRate));
        },
        expected(58, "srcFormat->findInt32\\(kKeySampleRate, &sampleRate\\)"));

    EXPECT_DEATH(
        {
            printAssertConditions();
            startedDecoder(new ScriptedSource(aacTrackFormat(44100, config)))->start();
        },
        expected(176, "!mStarted"));

    EXPECT_DEATH(
        {
            printAssertConditions();
            aacDecoder(new ScriptedSource(aacTrackFormat(44100, config)))->stop();
        },
        expected(193, "mStarted"));

    EXPECT_DEATH(
        {
            printAssertConditions();
            MediaSource::ReadOptions seek;
            seek.setSeekTo(-1);
            readOnce(startedDecoder(new ScriptedSource(aacTrackFormat(44100, config))), &seek);
        },
        expected(235, "seekTimeUs >= 0"));

    EXPECT_DEATH(
        {
            printAssertConditions();
            sp<ScriptedSource> source = new ScriptedSource(aacTrackFormat(44100, config));
            source->add(Step::buffer({0x21, 0x10, 0x04, 0x60, 0x8C, 0x1C}));
            MediaSource::ReadOptions seek;
            seek.setSeekTo(0);
            readOnce(startedDecoder(source), &seek);
        },
        expected(268, "seekTimeUs < 0"));
}

}  // namespace
