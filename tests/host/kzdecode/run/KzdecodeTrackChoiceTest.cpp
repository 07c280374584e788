// Which track kzdecode decodes: the first audio track it decodes by
// default, the stream --track names, and a clear refusal naming the file's
// audio streams otherwise.

#include <gtest/gtest.h>

#include "EndToEnd.h"
#include "KzdecodeFixtures.h"
#include "MadeFiles.h"

namespace {

using kztest::CommandResult;

#define DECODES \
    "kzdecode decodes WAV (PCM 8/16-bit, IMA and MS ADPCM), AAC, WMA 1 and 2, and WMA Pro"
#define TWO_STREAMS "0 (mp3, 44100 Hz, 1 channel), 1 (aac, 48000 Hz, 2 channels; decoded)"

// Files with several streams, made once: "TWO" holds mono MP3 then stereo
// AAC at another rate, "AAC" the same AAC stream alone, "VIDEO" a video
// stream before AAC, "NONE" FLAC and MP3 only.
class KzdecodeTrackChoice : public kzdecode_test::MadeFilesSuite<KzdecodeTrackChoice> {
public:
    static void makeFiles(kzdecode_test::MadeFiles& files) {
        const std::vector<std::string> tones = {"-f", "lavfi", "-i", "sine=f=440:d=1:r=44100",
                                                "-f", "lavfi", "-i", "sine=f=660:d=1:r=48000"};
        std::vector<std::string> two = tones;
        two.insert(two.end(), {"-map", "0", "-map", "1", "-c:a:0", "libmp3lame", "-c:a:1", "aac",
                               "-ac:a:1", "2"});
        std::vector<std::string> none = tones;
        none.insert(none.end(),
                    {"-map", "0", "-map", "1", "-c:a:0", "flac", "-c:a:1", "libmp3lame"});
        auto make = [&files](const char* key, const char* name,
                             const std::vector<std::string>& args) {
            files.paths[key] = kzdecode_test::makeWithFfmpeg(files.dir, name, args, &files.error);
        };
        make("TWO", "two.mp4", two);
        make("AAC", "aac.mp4", {"-i", files.paths["TWO"], "-map", "0:1", "-c", "copy"});
        make("VIDEO", "video.mkv",
             {"-f", "lavfi", "-i", "testsrc=d=0.5:s=32x32", "-f", "lavfi", "-i", "sine=d=0.5",
              "-map", "0", "-map", "1", "-c:v", "mjpeg", "-c:a", "aac", "-ac", "2"});
        make("NONE", "none.mka", none);
    }

protected:
    static kztest::WavData decoded(const std::string& name, const std::vector<std::string>& args) {
        return kzdecode_test::decodeToWav(sFiles->dir, name, sFiles->resolve(args));
    }
};

// The AAC stream's audio, whichever way it is chosen: the same samples as
// the file that holds it alone.
TEST_F(KzdecodeTrackChoice, TheFirstDecodableTrackAndTrackNTakeTheAacStream) {
    const kztest::WavData alone = decoded("alone", {"AAC"});
    ASSERT_EQ(alone.sampleRate, 48000);
    ASSERT_FALSE(alone.samples.empty());
    const kztest::WavData chosen = decoded("default", {"TWO"});
    EXPECT_EQ(chosen.sampleRate, 48000);
    EXPECT_EQ(chosen.channels, 2);
    EXPECT_EQ(chosen.samples, alone.samples);
    EXPECT_EQ(decoded("named", {"TWO", "--track", "1"}).samples, alone.samples);
    EXPECT_EQ(decoded("after-video", {"VIDEO"}).channels, 2);
}

TEST_F(KzdecodeTrackChoice, AStreamThatCannotBeTakenIsNamedWithWhatIsThere) {
    struct RefusalCase {
        std::vector<std::string> args;
        const char* message;
    };
    const RefusalCase cases[] = {
        {{"TWO", "--track", "0"},
         "kzdecode: stream 0 of {TWO} holds mp3 audio at 44100 Hz, 1 channel "
         "(mov,mp4,m4a,3gp,3g2,mj2 container), which kzdecode does not decode; its audio "
         "streams: " TWO_STREAMS "; " DECODES},
        {{"TWO", "--track=2"},
         "kzdecode: there is no stream 2 of {TWO}: it has 2 streams; its audio "
         "streams: " TWO_STREAMS},
        {{"VIDEO", "--track", "0"},
         "kzdecode: stream 0 of {VIDEO} is video, not audio; its audio streams: 1 (aac, 44100 Hz, "
         "2 "
         "channels; decoded)"},
        {{"NONE"},
         "kzdecode: {NONE} holds no audio kzdecode decodes (its audio streams: 0 (flac, 44100 Hz, "
         "1 "
         "channel), 1 (mp3, 48000 Hz, 1 channel)); " DECODES},
    };
    for (const RefusalCase& c : cases) {
        const CommandResult run = kztest::runKzdecode(sFiles->resolve(c.args));
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err, sFiles->resolve(c.message) + "\n");
    }
}

}  // namespace
