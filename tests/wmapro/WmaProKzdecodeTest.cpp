// kzdecode over WMA Pro files, through the plugin and the run-time library
// beside it, against an independent decode.
#include <gtest/gtest.h>

#include <cctype>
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

// The written stereo file holds ffmpeg's decode (shaped by ffmpegArgs) at
// full length, every sample within maxLsb.
void expectStereoLikeFfmpeg(const std::string& input, const std::string& wav,
                            const std::vector<std::string>& ffmpegArgs, int rate, int maxLsb) {
    std::vector<int16_t> reference;
    std::string error;
    ASSERT_TRUE(kztest::ffmpegDecode(input, {}, &reference, &error, ffmpegArgs)) << error;
    kztest::WavData decoded;
    ASSERT_TRUE(kztest::readWav16(wav, &decoded, &error)) << error;
    EXPECT_EQ(2, decoded.channels);
    EXPECT_EQ(rate, decoded.sampleRate);
    const kztest::SampleComparison c = kztest::compareSamples(reference, decoded.samples);
    EXPECT_EQ(c.expectedCount, c.actualCount) << kztest::describe(c);
    EXPECT_LE(c.maxAbsDiff, maxLsb) << kztest::describe(c);
}

void expectWithinOneLsbOfFfmpeg(const std::string& input, const std::string& wav) {
    expectStereoLikeFfmpeg(input, wav, {"-map", "0:a:0"}, 44100, 1);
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
    const CommandResult run = kzdecode({mStream, "--seek", "2", "--no-trim", "--trace", "-q"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::vector<kztest::TraceLine> trace = kztest::parseTrace(run.out);
    ASSERT_FALSE(trace.empty()) << run.out;
    // The second payload starts at 1.95 s; the first output carries its time.
    EXPECT_EQ(0, trace[0].status);
    EXPECT_EQ(1950000, trace[0].timeUs);
    EXPECT_GT(trace[0].bytes, 0u);
}

// WMA Pro from real encoders. What decodes comes out as ffmpeg's decode
// mixed to two channels by libswresample's default matrix (ffmpeg -ac 2),
// every sample equal and to the last frame; what is refused exits 1 with
// one line and writes nothing.
struct RealStream {
    const char* file;  // in the corpus's WMA Pro folder
    int rate;          // 0: refused
    const char* summary;
};

const RealStream kRealStreams[] = {
    // Named for 48 kb/s; the stream is 44.1 kHz.
    {"wma92-48k-pro.wma", 44100, "WMAPRO (WMAPRODecoder): 44100 Hz, 2 ch, 44463 frames"},
    {"bbb-wmapro10-44k-5.1-16bit.wma", 44100,
     "WMAPRO (WMAPRODecoder): 44100 Hz, 2 ch, 308669 frames"},
    {"bbb-wmapro10-48k-7.1-16bit.wma", 48000,
     "WMAPRO (WMAPRODecoder): 48000 Hz, 2 ch, 336000 frames"},
    {"bbb-wmapro10-96k-2-24bit.wma", 0,
     "kzdecode: the WMAPRO decoder does not decode WMA Pro (format tag 0x0162), 24-bit, 2 "
     "channels, 96000 Hz, 5462-byte blocks; it decodes WMA Pro up to 48000 Hz, through "
     "libkzwmapro.so\n"},
};

void PrintTo(const RealStream& s, std::ostream* os) { *os << s.file; }

class WmaProRealStreamTest : public testing::TestWithParam<RealStream> {};

TEST_P(WmaProRealStreamTest, DecodesAsTheTwoChannelMixOfAnIndependentDecodeOrIsRefused) {
    KZ_SKIP_WITHOUT_CORPUS(wmaprotest::kCorpusFolder);
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    const RealStream& stream = GetParam();
    const std::string input =
        kztest::corpusPath(std::string(wmaprotest::kCorpusFolder) + "/" + stream.file);
    TempDir dir;
    const std::string output = dir.file("out.wav");
    const CommandResult run = kzdecode({input, "-o", output});
    if (stream.rate == 0) {
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ(stream.summary, run.err);
        EXPECT_FALSE(std::filesystem::exists(output)) << "a refused stream writes nothing";
        return;
    }
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(0u, run.err.find(stream.summary)) << run.err;
    // On another architecture the platform's libavcodec and libswresample
    // may round the codec's float output otherwise than the build machine's
    // ffmpeg (aarch64's differ by 1 in about half the samples).
    expectStereoLikeFfmpeg(input, output, {"-ac", "2"}, stream.rate,
                           kztest::targetIsEmulated() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, WmaProRealStreamTest, testing::ValuesIn(kRealStreams),
                         [](const testing::TestParamInfo<RealStream>& info) {
                             std::string name = info.param.file;
                             name.resize(name.size() - 4);
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST_F(WmaProKzdecodeTest, AMissingLibraryIsReportedAndNothingDecoded) {
    // A plugin in a folder of its own has no library beside it.
    const std::string plugin = mDir.file("libkz_audio.so");
    std::filesystem::copy_file(kztest::buildDir() + "/libkz_audio.so", plugin);
    const CommandResult run = kztest::runKzdecode({mStream, "--plugin", plugin, "-q"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos,
              run.err.find("E/WMAProDecoder: cannot decode: libkzwmapro.so could not be opened"))
        << run.err;
    const std::string failure = "kzdecode: the WMAPRO decoder failed to start: ";
    const size_t at = run.err.find(failure);
    ASSERT_NE(std::string::npos, at) << run.err;
    EXPECT_EQ(run.err.size(), run.err.find('\n', at) + 1) << "the report is the last line";
    EXPECT_EQ(std::string::npos, run.err.find(failure, at + 1));
}

}  // namespace
