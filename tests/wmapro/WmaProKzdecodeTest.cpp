// kzdecode over WMA Pro files, through the plugin and the run-time library
// beside it, against an independent decode.
#include <gtest/gtest.h>

#include <filesystem>

#include "EndToEnd.h"
#include "WmaProFixtures.h"

using kztest::CommandResult;
using kztest::TempDir;

namespace {

// kzdecode with these arguments, finding the library as a device would.
CommandResult kzdecode(const std::vector<std::string>& args) {
#ifdef KZ_SANITIZED_BUILD
    // The sanitizer runtime's dlopen interceptor makes itself the caller, so
    // the plugin's run path is not searched for the library: the loader is
    // told of the folder instead.
    std::vector<std::string> argv{"env", "LD_LIBRARY_PATH=" + kztest::buildDir(),
                                  kztest::buildDir() + "/kzdecode"};
    argv.insert(argv.end(), args.begin(), args.end());
    return kztest::runCommand(argv);
#else
    return kztest::runKzdecode(args);
#endif
}

void expectWithinOneLsbOfFfmpeg(const std::string& input, const std::string& wav) {
    std::vector<int16_t> reference;
    std::string error;
    ASSERT_TRUE(kztest::ffmpegDecode(input, {}, &reference, &error, {"-map", "0:a:0"})) << error;
    kztest::WavData decoded;
    ASSERT_TRUE(kztest::readWav16(wav, &decoded, &error)) << error;
    EXPECT_EQ(2, decoded.channels);
    EXPECT_EQ(44100, decoded.sampleRate);
    const kztest::SampleComparison c = kztest::compareSamples(reference, decoded.samples);
    EXPECT_EQ(c.expectedCount, c.actualCount) << kztest::describe(c);
    EXPECT_LE(c.maxAbsDiff, 1) << kztest::describe(c);
}

class WmaProKzdecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ_SKIP_WITHOUT_CORPUS(wmaprotest::kCorpusFolder);
        KZ_SKIP_WITHOUT_TOOL("ffmpeg");
        mStream = kztest::corpusPath(wmaprotest::kCorpusStream);
    }
    std::string mStream;
    TempDir mDir;
};

TEST_F(WmaProKzdecodeTest, StereoDecodesWithinOneLsbAtFullLength) {
    const CommandResult run = kzdecode({mStream, "-o", mDir.file("out.wav")});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos,
              run.err.find("WMAPRO (WMAPRODecoder): 44100 Hz, 2 ch, 162496 frames"))
        << run.err;
    expectWithinOneLsbOfFfmpeg(mStream, mDir.file("out.wav"));
}

TEST_F(WmaProKzdecodeTest, TheTrackOfAFileWithVideoDecodesByName) {
    std::string error;
    const std::string file = wmaprotest::withVideo(mStream, mDir, &error);
    ASSERT_FALSE(file.empty()) << error;
    const CommandResult run = kzdecode({file, "--decoder", "WMAPRO", "-o", mDir.file("v.wav")});
    ASSERT_EQ(0, run.exitCode) << run.err;
    expectWithinOneLsbOfFfmpeg(file, mDir.file("v.wav"));
}

TEST_F(WmaProKzdecodeTest, ASeekTakesTheTimeOfThePayloadItLandsOn) {
    const CommandResult run = kzdecode({mStream, "--seek", "2", "--trace", "-q"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::vector<kztest::TraceLine> trace = kztest::parseTrace(run.out);
    ASSERT_FALSE(trace.empty()) << run.out;
    // The second payload starts at 1.95 s; the first output carries its time.
    EXPECT_EQ(0, trace[0].status);
    EXPECT_EQ(1950000, trace[0].timeUs);
    EXPECT_GT(trace[0].bytes, 0u);
}

TEST_F(WmaProKzdecodeTest, AMissingLibraryIsReportedAndNothingDecoded) {
    // A plugin in a folder of its own has no library beside it.
    const std::string plugin = mDir.file("libkz_audio.so");
    std::filesystem::copy_file(kztest::buildDir() + "/libkz_audio.so", plugin);
    const CommandResult run = kztest::runKzdecode({mStream, "--plugin", plugin, "-q"});
    EXPECT_EQ(1, run.exitCode);
    const std::string failure =
        "kzdecode: the WMAPRO decoder failed to start on WMA Pro, 2 "
        "channels, 44100 Hz: libkzwmapro.so could not be opened\n";
    const size_t at = run.err.find(failure);
    ASSERT_NE(std::string::npos, at) << run.err;
    EXPECT_EQ(run.err.size(), run.err.find('\n', at) + 1) << "the report is the last line";
    EXPECT_EQ(std::string::npos, run.err.find(failure, at + 1));
}

}  // namespace
