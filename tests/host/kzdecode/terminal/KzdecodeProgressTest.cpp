// kzdecode's progress line in a terminal: redrawn in place within the
// terminal's width, refitted after SIGWINCH, one line for a run over many
// files, and nothing at all when stderr is not a terminal.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "EndToEnd.h"
#include "KzdecodeFixtures.h"
#include "TargetProcess.h"

namespace {

using kztest::CommandResult;
using kztest::TempDir;

const std::string kEraseToEnd = "\x1b[K";

// What a terminal run printed, cut where the cursor went back to the
// line's start or down a line, with the erase sequences taken out.
std::vector<std::string> segments(const std::string& terminal) {
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i < terminal.size(); ++i) {
        if (terminal.compare(i, kEraseToEnd.size(), kEraseToEnd) == 0) {
            i += kEraseToEnd.size() - 1;
        } else if (terminal[i] == '\r' || terminal[i] == '\n') {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += terminal[i];
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// The progress segments: the ones kzdecode redraws in place.
std::vector<std::string> drawnLines(const std::string& terminal, const std::string& mark) {
    std::vector<std::string> drawn;
    for (const std::string& piece : segments(terminal)) {
        if (piece.find(mark) != std::string::npos) drawn.push_back(piece);
    }
    return drawn;
}

size_t widest(const std::vector<std::string>& lines) {
    size_t width = 0;
    for (const std::string& line : lines) width = std::max(width, line.size());
    return width;
}

CommandResult inTerminal(const std::vector<std::string>& options,
                         const std::vector<std::string>& args) {
    std::vector<std::string> argv{
        "python3", std::string(KZ_SOURCE_DIR) + "/tests/host/fixtures/run_in_pty.py"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    // A cross build's kzdecode runs under the emulator, inside the terminal.
    for (const std::string& word : kztest::targetCommand(kztest::buildDir() + "/kzdecode")) {
        argv.push_back(word);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return kztest::runCommand(argv);
}

class KzdecodeProgress : public testing::Test {
protected:
    void SetUp() override {
        KZ_SKIP_WITHOUT_TOOL("ffmpeg");
        KZ_SKIP_WITHOUT_TOOL("python3");
        std::string error;
        mInput = kzdecode_test::makeWithFfmpeg(
            mDir, "tone.wav", {"-f", "lavfi", "-i", "sine=d=60:r=8000", "-c:a", "pcm_s16le"},
            &error);
        ASSERT_FALSE(mInput.empty()) << error;
    }

    TempDir mDir;
    std::string mInput;
};

// A decode fed slowly through a FIFO draws many times: before the resize
// within 40 columns, after it within 10, always in place (the bar adds no
// line of its own), and the last drawing is cleared.
TEST_F(KzdecodeProgress, RedrawsInPlaceWithinTheWidthAndRefitsAfterSigwinch) {
    const std::string fifo = mDir.file("fed.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const CommandResult run = inTerminal({"40", "--feed", fifo, mInput, "--resize", "10"},
                                         {fifo, "-o", mDir.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const size_t resized = run.out.find('\0');
    ASSERT_NE(resized, std::string::npos);
    const std::vector<std::string> before = drawnLines(run.out.substr(0, resized), " s");
    const std::string afterText = run.out.substr(resized + 1);
    // The header states the duration, also through a FIFO: within 10
    // columns the bar gives way to the percentage.
    const std::vector<std::string> after =
        drawnLines(afterText.substr(0, afterText.find("WAV (")), "%");
    ASSERT_FALSE(before.empty()) << run.out;
    ASSERT_GE(after.size(), 2u) << run.out;
    EXPECT_LE(widest(before), 39u) << before.back();
    EXPECT_LE(widest(after), 9u) << after.back();
    // The summary is the only line.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_NE(run.out.find("\r" + kEraseToEnd + "WAV (WAVDecoder)"), std::string::npos)
        << "the summary starts on a cleared line";
}

TEST_F(KzdecodeProgress, AStatedDurationGetsABarWithinTheWidth) {
    const CommandResult run = inTerminal({"40"}, {mInput, "-o", mDir.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> drawn = drawnLines(run.out, "%");
    ASSERT_FALSE(drawn.empty()) << run.out;
    EXPECT_LE(widest(drawn), 39u) << drawn.back();
    EXPECT_EQ(drawn.front().rfind("[", 0), 0u) << drawn.front();
}

// ADTS has no index: its duration is a guess from the bit rate.
TEST_F(KzdecodeProgress, AnEstimatedDurationIsMarkedAndGetsNoPercentage) {
    std::string error;
    const std::string adts = kzdecode_test::makeWithFfmpeg(
        mDir, "tone.aac", {"-f", "lavfi", "-i", "sine=d=5", "-c:a", "aac", "-f", "adts"}, &error);
    ASSERT_FALSE(adts.empty()) << error;
    const CommandResult run = inTerminal({"60"}, {adts, "-o", mDir.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> drawn = drawnLines(run.out, " s of ~");
    ASSERT_FALSE(drawn.empty()) << run.out;
    EXPECT_EQ(run.out.find('%'), std::string::npos) << run.out;
}

TEST_F(KzdecodeProgress, ABatchDrawsOneLineForTheWholeRun) {
    const std::vector<std::string> args{
        mInput, mDir.file("missing.wav"), "--out-dir", mDir.file("out"), "--jobs", "2"};
    const CommandResult run = inTerminal({"40"}, args);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    const std::vector<std::string> drawn = drawnLines(run.out, "/2");
    ASSERT_FALSE(drawn.empty()) << run.out;
    EXPECT_LE(widest(drawn), 39u);
    for (const std::string& line : drawn) {
        EXPECT_NE(line.find("failed"), std::string::npos) << line;
    }
    EXPECT_EQ(run.out.find(" 0%"), std::string::npos) << "no file draws a line of its own";
}

// A file still decoding counts for the run's speed: fed half through a
// FIFO and held there, its audio so far shows before it finishes.
TEST_F(KzdecodeProgress, ABatchCountsTheAudioOfAFileStillDecoding) {
    const std::string fifo = mDir.file("fed.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const CommandResult run = inTerminal({"80", "--feed", fifo, mInput, "--resize", "80"},
                                         {fifo, "--out-dir", mDir.file("out")});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const size_t held = run.out.find('\0');
    ASSERT_NE(held, std::string::npos);
    const std::vector<std::string> running = drawnLines(run.out.substr(0, held), "0/1 files");
    ASSERT_FALSE(running.empty()) << run.out;
    double seconds = 0;
    double speed = 0;
    ASSERT_EQ(sscanf(running.back().c_str(), "0/1 files, 0 failed, %lf s of audio, %lfx", &seconds,
                     &speed),
              2)
        << running.back();
    // Half of the 60 s went in; the decoder holds back what it has not
    // handed out yet.
    EXPECT_GT(seconds, 20.0) << running.back();
    EXPECT_LE(seconds, 30.0) << running.back();
    EXPECT_GT(speed, 0.0) << running.back();
}

TEST_F(KzdecodeProgress, NothingIsDrawnWhenStderrIsNotATerminal) {
    const CommandResult run = kztest::runKzdecode({mInput, "-o", mDir.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
}

}  // namespace
