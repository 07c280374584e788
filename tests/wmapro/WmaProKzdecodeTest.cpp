// kzdecode over WMA Pro files, through the plugin and the run-time library
// beside it, against an independent decode.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "WmaProFiles.h"

using wmaprotest::run;
using wmaprotest::TempDir;

namespace {

const std::string kBuild = KZ_BUILD_DIR;

#ifdef KZ_SANITIZED_BUILD
// The sanitizer runtime's dlopen interceptor makes itself the caller, so the
// plugin's run path is not searched for the library: the loader is told of
// the folder instead.
const std::string kKzdecode = "LD_LIBRARY_PATH='" + kBuild + "' " + kBuild + "/kzdecode";
#else
const std::string kKzdecode = kBuild + "/kzdecode";
#endif

std::vector<int16_t> samplesOf(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The PCM of the data chunk of a WAV file.
std::vector<int16_t> wavData(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string wav = text.str();
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        uint32_t size;
        memcpy(&size, wav.data() + at + 4, 4);
        if (wav.compare(at, 4, "data") == 0) return samplesOf(wav.substr(at + 8, size));
        at += 8 + size + (size & 1);
    }
    return {};
}

std::vector<int16_t> referenceDecode(const std::string& path) {
    std::string out;
    EXPECT_EQ(0, run("ffmpeg -v error -i '" + path + "' -map 0:a:0 -f s16le -", &out));
    return samplesOf(out);
}

void expectWithinOneLsb(const std::vector<int16_t>& reference, const std::vector<int16_t>& got) {
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(reference.size(), got.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - reference[i]));
    EXPECT_LE(worst, 1);
}

class WmaProKzdecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mStream = wmaprotest::corpusStream();
        if (mStream.empty()) GTEST_SKIP() << "corpus absent: " << KZ_CORPUS_DIR;
    }
    std::string mStream;
    TempDir mDir;
};

TEST_F(WmaProKzdecodeTest, StereoDecodesWithinOneLsbAtFullLength) {
    const std::string wav = mDir.path() + "/out.wav";
    std::string err;
    ASSERT_EQ(0, run(kKzdecode + " '" + mStream + "' -o '" + wav + "'", nullptr, &err)) << err;
    EXPECT_NE(std::string::npos, err.find("WMAPRO (WMAPRODecoder): 44100 Hz, 2 ch, 162496 frames"))
        << err;
    expectWithinOneLsb(referenceDecode(mStream), wavData(wav));
}

TEST_F(WmaProKzdecodeTest, TheTrackOfAFileWithVideoDecodesByName) {
    const std::string file = wmaprotest::withVideo(mStream, mDir);
    ASSERT_FALSE(file.empty()) << "ffmpeg could not put video beside the stream";
    const std::string wav = mDir.path() + "/video.wav";
    std::string err;
    ASSERT_EQ(0,
              run(kKzdecode + " '" + file + "' --decoder WMAPRO -o '" + wav + "'", nullptr, &err))
        << err;
    expectWithinOneLsb(referenceDecode(file), wavData(wav));
}

TEST_F(WmaProKzdecodeTest, ASeekTakesTheTimeOfThePayloadItLandsOn) {
    std::string out;
    ASSERT_EQ(0, run(kKzdecode + " '" + mStream + "' --seek 2 --trace -q", &out));
    // The second payload starts at 1.95 s; the first output carries its time.
    EXPECT_EQ(0u, out.find("0 1950000 ")) << out;
}

TEST_F(WmaProKzdecodeTest, AMissingLibraryIsReportedAndNothingDecoded) {
    // A plugin in a folder of its own has no library beside it.
    const std::string plugin = mDir.path() + "/libkz_audio.so";
    std::filesystem::copy_file(kBuild + "/libkz_audio.so", plugin);
    std::string err;
    EXPECT_EQ(
        1, run(kBuild + "/kzdecode '" + mStream + "' --plugin '" + plugin + "' -q", nullptr, &err));
    EXPECT_NE(std::string::npos,
              err.find("E/WMAProDecoder: cannot decode: libkzwmapro.so could not be opened"))
        << err;
    const std::string failure = "kzdecode: the WMAPRO decoder failed to start: ";
    const size_t at = err.find(failure);
    ASSERT_NE(std::string::npos, at) << err;
    EXPECT_EQ(err.size(), err.find('\n', at) + 1) << "the report is the last line: " << err;
    EXPECT_EQ(std::string::npos, err.find(failure, at + 1));
}

}  // namespace
