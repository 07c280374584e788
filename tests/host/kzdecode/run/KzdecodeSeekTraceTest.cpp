// What kzdecode's reads look like: the trace lines with their time stamps,
// and where the output starts after a seek.

#include <gtest/gtest.h>

#include <fstream>

#include "EndToEnd.h"
#include "HostFixtures.h"

namespace {

using kztest::TempDir;

using kztest::parseTrace;
using kztest::TraceLine;

// The parameter is the value given to --wavinfo. The expectations do not depend on it: both values
// must give the same reads, times and samples.
class KzdecodeReads : public testing::TestWithParam<const char*> {
protected:
    // Runs anew for each test. A skip or a failed assertion here keeps the test body from running,
    // so the bodies can rely on mInput and mReference.
    void SetUp() override {
        if (!kztest::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        std::string error;
        // 132377 frames: three whole seconds and 77 frames more, so the length is neither a whole
        // second nor a multiple of the 2048 frames of a read.
        mInput = kzhost_test::makeWav(mDir, {"s16-stereo", 44100, 2, 3 * 44100 + 77, "pcm_s16le"},
                                      &error);
        ASSERT_FALSE(mInput.empty()) << error;
        ASSERT_TRUE(kztest::ffmpegDecode(mInput, {}, &mReference, &error)) << error;
    }

    TempDir mDir;
    std::string mInput;
    // ffmpeg's decode of mInput, interleaved: two samples per frame, two bytes per sample.
    std::vector<int16_t> mReference;
};

TEST_P(KzdecodeReads, TraceShowsEveryReadWithItsTime) {
    const kztest::CommandResult run =
        kztest::runKzdecode({mInput, "--trace", "-q", "--wavinfo", GetParam()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<TraceLine> lines = parseTrace(run.out);
    // Four full reads are checked one by one below, and the closing line makes five.
    ASSERT_GE(lines.size(), 5u) << run.out;

    // 2048 frames of 16-bit stereo per read, stamped from the frame count.
    const long long expectedTimes[] = {0, 46439, 92879, 139319};
    // Each time is computed from the total frame count and cut to whole microseconds: 4096 / 44100
    // s gives 92879, where adding 46439 twice would give 92878.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].status, 0);
        EXPECT_EQ(lines[i].timeUs, expectedTimes[i]);
        EXPECT_EQ(lines[i].bytes, 8192u);
    }
    // The trace ends with a line for the read that found no more data: a non-zero status, no time
    // and no bytes, so it adds nothing to the total below.
    const TraceLine& last = lines.back();
    EXPECT_EQ(last.status, -1011);
    EXPECT_EQ(last.timeUs, -1);
    EXPECT_EQ(last.bytes, 0u);

    // 132377 frames x 4 bytes = 529508 in all: 64 full reads of 8192 bytes, then 1305 frames in a
    // last data read of 5220 bytes, the line before the closing one.
    size_t total = 0;
    for (const TraceLine& line : lines) total += line.bytes;
    EXPECT_EQ(total, mReference.size() * 2) << "the trace accounts for every byte";
    // The tail: the last data read holds the frames left after whole chunks.
    EXPECT_EQ(lines[lines.size() - 2].bytes, ((3 * 44100 + 77) % 2048) * 4u);
}

TEST_P(KzdecodeReads, SeekStartsTheOutputWhereTheDemuxerLanded) {
    const std::string output = mDir.file("seek.wav");
    const kztest::CommandResult run = kztest::runKzdecode(
        {mInput, "--seek", "1.25", "--trace", "-q", "-o", output, "--wavinfo", GetParam()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<TraceLine> lines = parseTrace(run.out);
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0].status, 0);
    // A PCM WAV seeks to the very frame asked for: 1.25 s at 44100 Hz.
    EXPECT_EQ(lines[0].timeUs, 1250000);
    // One read later: frame 55125 + 2048 = 57173, which is 1296439 us once cut to whole
    // microseconds.
    EXPECT_EQ(lines[1].timeUs, 1250000 + 46439);

    kztest::WavData decoded;
    std::string error;
    ASSERT_TRUE(kztest::readWav16(output, &decoded, &error)) << error;
    // 1.25 s x 44100 Hz = frame 55125, times two because the reference is interleaved. The output
    // must hold the remaining 77252 frames, sample for sample.
    const size_t firstSample = 55125 * 2;
    const std::vector<int16_t> expected(mReference.begin() + firstSample, mReference.end());
    const kztest::SampleComparison c = kztest::compareSamples(expected, decoded.samples);
    EXPECT_EQ(c.actualCount, c.expectedCount) << kztest::describe(c);
    EXPECT_EQ(c.differing, 0u) << kztest::describe(c);
}

TEST_P(KzdecodeReads, SeekPastTheEndIsAnErrorThatWritesNothing) {
    const std::string output = mDir.file("past.wav");
    const kztest::CommandResult run = kztest::runKzdecode(
        {mInput, "--seek", "10", "--trace", "-q", "-o", output, "--wavinfo", GetParam()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "kzdecode: the seek to 10 s is past the end of the track, which lasts 3.002 s\n");
    const std::vector<TraceLine> lines = parseTrace(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().status, -1011);
    // The closing line is there, but no read may have delivered audio before the error.
    for (const TraceLine& line : lines) EXPECT_EQ(line.bytes, 0u);
    // Even an empty file would open and make good() true, so this checks that no output file
    // exists at all.
    EXPECT_FALSE(std::ifstream(output).good());
}

TEST(KzdecodeCutFile, SeekPastTheAudioSaysTheContainerAnnouncesMore) {
    // An IMA ADPCM file cut after its first blocks: its header still
    // announces the whole half second.
    TempDir dir;
    std::string error;
    const std::string input =
        kzhost_test::makeWav(dir, {"ima", 44100, 2, 22050, "adpcm_ima_wav"}, &error);
    ASSERT_FALSE(input.empty()) << error;
    std::ifstream whole(input, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(whole)), {});
    // Makes sure the resize shortens the file; on a smaller one it would append zero bytes
    // instead.
    ASSERT_GT(bytes.size(), 4308u);
    bytes.resize(4308);
    const std::string cut = dir.file("cut.wav");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // kzdecode opens it.
    std::ofstream(cut, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // 0.3 s lies within the announced half second but past the audio that is left, so the header
    // alone cannot show that the seek fails.
    const kztest::CommandResult run = kztest::runKzdecode({cut, "--seek", "0.3", "-q"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string start =
        "kzdecode: the seek to 0.3 s is past the end of the track's audio, which ends before the "
        "0.5";
    const std::string end = " s the container announces\n";
    EXPECT_EQ(run.err.compare(0, start.size(), start), 0) << run.err;
    // Strictly greater: at least one more character must stand between "0.5" and " s", the further
    // digits of the announced length, which are not pinned. It also keeps the subtraction in the
    // next check from wrapping below zero.
    ASSERT_GT(run.err.size(), start.size() + end.size()) << run.err;
    EXPECT_EQ(run.err.compare(run.err.size() - end.size(), end.size(), end), 0) << run.err;
}

TEST_P(KzdecodeReads, SeekToTheLastChunkStillDecodes) {
    // The last 77 frames lie after 3 s: what is there is decoded.
    const kztest::CommandResult run =
        kztest::runKzdecode({mInput, "--seek", "3", "--trace", "-q", "--wavinfo", GetParam()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<TraceLine> lines = parseTrace(run.out);
    // One data read and the closing line: frame 132300 is 3 s exactly, and the 77 frames behind it
    // make 308 bytes.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0].timeUs, 3000000);
    EXPECT_EQ(lines[0].bytes, 77u * 4);
}

// Without a name generator the tests are numbered: those ending in /0 run with meta, those in /1
// with inband.
INSTANTIATE_TEST_SUITE_P(WavInfo, KzdecodeReads, testing::Values("meta", "inband"));

}  // namespace
