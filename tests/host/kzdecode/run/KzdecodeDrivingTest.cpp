// How kzdecode drives a decoder, seen from a scripted plugin: one start and
// one stop, a seek on the first read only, every buffer released before the
// next read, the format asked again after -1012, and what it does with
// failures and format changes.

#include <gtest/gtest.h>

#include "EndToEnd.h"
#include "HostFixtures.h"

namespace {

using kztest::CommandResult;
using kztest::TempDir;

// Runs kzdecode with a plugin decoder whose name selects a scripted behaviour, then checks the
// trace on stdout, the plugin's counters on stderr and the WAV written. The fixture makes a real
// input track for each test, and run() puts the shared arguments ahead of the test's own. The
// audio comes from the script, not the track: 1000 input frames still give 2500 output frames
// under PLAIN. Expected samples come from counting().
class KzdecodeDriving : public testing::Test {
protected:
    void SetUp() override {
        if (!kztest::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        std::string error;
        mInput = kzhost_test::makeWav(mDir, {"track", 44100, 2, 1000, "pcm_s16le"}, &error);
        ASSERT_FALSE(mInput.empty()) << error;
    }

    CommandResult run(const std::string& script, std::vector<std::string> extra) {
        std::vector<std::string> args{
            mInput,      "--plugin", kztest::buildDir() + "/tests/libkz_scripted_decoder.so",
            "--decoder", script,     "-q",
            "--no-trim"};
        args.insert(args.end(), extra.begin(), extra.end());
        return kztest::runKzdecode(args);
    }

    TempDir mDir;
    std::string mInput;
};

// The samples the scripted decoder writes: a counter, wrapping at 16 bits.
std::vector<int16_t> counting(size_t count) {
    std::vector<int16_t> samples(count);
    // The cast supplies the wrap: index 32768 becomes -32768. The count is in samples, not frames,
    // so stereo callers pass frames times 2.
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i);
    return samples;
}

TEST_F(KzdecodeDriving, FollowsTheFrameworksCallOrder) {
    const std::string output = mDir.file("out.wav");
    const CommandResult r = run("PLAIN", {"--seek", "0.01", "--trace", "-o", output});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Four reads are three buffers plus the one that returns -1011 at the end of the stream.
    EXPECT_EQ(r.err,
              "scripted: starts=1 stops=1 reads=4 seeks=1 late_seeks=0 unreleased=0 "
              "formats_after_change=0\n");
    // Each line is status, time in microseconds and size in bytes. 4000 bytes of 16-bit stereo are
    // 1000 frames, and 1000 / 44100 s truncates to 22675. The times start at 0 despite the seek,
    // because the script counts from its own beginning.
    EXPECT_EQ(r.out, "0 0 4000\n0 22675 4000\n0 45351 2000\n-1011 -1 0\n");
    kztest::WavData wav;
    std::string error;
    ASSERT_TRUE(kztest::readWav16(output, &wav, &error)) << error;
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.samples, counting(2500 * 2));
}

TEST_F(KzdecodeDriving, DecoderTraceOnStandardOutputShowsOnlyWithVeryVerbose) {
    // Hidden by default: stdout holds kzdecode's own trace lines alone.
    const CommandResult quiet = run("PLAIN", {"--trace", "-q"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "0 0 4000\n0 22675 4000\n0 45351 2000\n-1011 -1 0\n");
    const CommandResult shown = run("PLAIN", {"--trace", "-q", "-vv"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // The plugin's lines are now mixed with the trace, so each is searched for instead of
    // comparing the whole output.
    EXPECT_NE(shown.out.find("scripted read 1\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("0 45351 2000\n"), std::string::npos) << shown.out;
}

TEST_F(KzdecodeDriving, FormatChangeBeforeAudioSetsTheOutputFormat) {
    const std::string output = mDir.file("out.wav");
    const CommandResult r = run("CHANGE_FIRST", {"--trace", "-o", output});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The -1012 line carries no audio. After it, 1600 bytes of 16-bit mono are 800 frames, which
    // last 100000 us at 8000 Hz; the other 600 bytes add 300, giving the 1100 samples expected
    // below.
    EXPECT_EQ(r.out, "-1012 -1 0\n0 0 1600\n0 100000 600\n-1011 -1 0\n");
    EXPECT_NE(r.err.find("formats_after_change=1"), std::string::npos) << r.err;
    kztest::WavData wav;
    std::string error;
    ASSERT_TRUE(kztest::readWav16(output, &wav, &error)) << error;
    // The header must follow the changed format, not the 44100 Hz stereo of the input track.
    EXPECT_EQ(wav.sampleRate, 8000);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.samples, counting(1100));
}

TEST_F(KzdecodeDriving, FormatChangeAfterAudioIsAnErrorWhenWriting) {
    const std::string output = mDir.file("out.wav");
    const CommandResult r = run("CHANGE_AFTER_AUDIO", {"-o", output});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("kzdecode: the output format changed from 44100 Hz 2 ch to 22050 Hz 2 ch "
                         "after audio was written; one WAV file cannot hold both\n"),
              std::string::npos)
        << r.err;
    // The decoder must still be stopped exactly once when kzdecode gives up midway.
    EXPECT_NE(r.err.find("starts=1 stops=1"), std::string::npos) << r.err;

    // Without a file to write, the change is simply followed.
    const CommandResult decodeOnly = run("CHANGE_AFTER_AUDIO", {});
    EXPECT_EQ(decodeOnly.exitCode, 0) << decodeOnly.err;
}

TEST_F(KzdecodeDriving, FailuresSayWhatTheStatusMeans) {
    const CommandResult start = run("START_FAILS", {});
    EXPECT_EQ(start.exitCode, 1);
    // The format named here is that of the track made in SetUp. A substring search leaves room for
    // other stderr output, such as the plugin's counters.
    EXPECT_NE(start.err.find("kzdecode: the START_FAILS decoder failed to start on PCM (format "
                             "tag 0x0001), 16-bit, 2 channels, 44100 Hz: it does not support "
                             "this stream\n"),
              std::string::npos)
        << start.err;

    // The audio decoded before the failure stays in a valid file.
    const std::string output = mDir.file("out.wav");
    const CommandResult read = run("READ_FAILS", {"-o", output});
    EXPECT_EQ(read.exitCode, 1);
    // The time is the audio already decoded: 700 frames / 44100 Hz = 0.01587 s, shown as 0.016.
    EXPECT_NE(read.err.find("kzdecode: the READ_FAILS decoder failed to read the track after "
                            "0.016 s of audio: the stream is damaged, or of a kind it cannot "
                            "decode\n"),
              std::string::npos)
        << read.err;
    EXPECT_NE(read.err.find("starts=1 stops=1"), std::string::npos) << read.err;
    kztest::WavData wav;
    std::string error;
    ASSERT_TRUE(kztest::readWav16(output, &wav, &error)) << error;
    // All 700 stereo frames read before the failure must survive, and the header must be complete
    // enough for readWav16 to accept the file.
    EXPECT_EQ(wav.samples, counting(700 * 2));
}

}  // namespace
