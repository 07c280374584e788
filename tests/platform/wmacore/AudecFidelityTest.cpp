// The core alone against an independent decode of the same file: within 1
// LSB and the same number of frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "CoreHarness.h"

namespace wmacoretest {
namespace {

// A failed ASSERT in here ends this function only. The caller still goes on to delete its file or
// to take the next one.
void expectMatchesReference(const std::string& path, uint32_t chunkSize = 20480,
                            uint32_t pullSamples = 2048) {
    DemuxedStream stream;
    ASSERT_TRUE(demuxFile(path, &stream)) << path;
    const std::vector<int16_t> reference = referenceDecode(path);
    // Without this, a reference that failed to decode would match a core run that produced
    // nothing.
    ASSERT_FALSE(reference.empty()) << path;
    const CoreRun run = decodeStream(stream, chunkSize, pullSamples);
    // Both sizes count interleaved samples, so dividing by the channels gives frames: 88200 stereo
    // samples are 44100 frames.
    EXPECT_EQ(run.pcm.size() / stream.format.nChannels, reference.size() / stream.format.nChannels)
        << path << ": frames";
    EXPECT_LE(maxSampleDifference(run.pcm, reference), 1) << path;
}

struct Encoding {
    const char* codec;
    int sampleRate;
    int channels;
    // In bits per second; the test name shows it divided by 1000.
    int bitRate;
};

class EncodedFidelity : public testing::TestWithParam<Encoding> {};

TEST_P(EncodedFidelity, MatchesReferenceDecode) {
    const Encoding& e = GetParam();
    // The parameters and the process ID keep cases that run in parallel processes from sharing a
    // file.
    const std::string path = testing::TempDir() + "wmacore_" + e.codec + "_" +
                             std::to_string(e.sampleRate) + "_" + std::to_string(e.channels) + "_" +
                             std::to_string(e.bitRate) + "_" + std::to_string(getpid()) + ".wma";
    ASSERT_TRUE(encodeTestFile(path, e.codec, e.sampleRate, e.channels, e.bitRate, 3.0));
    expectMatchesReference(path);
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, EncodedFidelity,
    testing::Values(Encoding{"wmav1", 8000, 1, 24000}, Encoding{"wmav1", 22050, 2, 32000},
                    Encoding{"wmav1", 44100, 2, 128000}, Encoding{"wmav1", 48000, 1, 64000},
                    Encoding{"wmav2", 8000, 2, 24000}, Encoding{"wmav2", 11025, 1, 24000},
                    Encoding{"wmav2", 16000, 1, 32000}, Encoding{"wmav2", 32000, 2, 48000},
                    Encoding{"wmav2", 44100, 1, 64000}, Encoding{"wmav2", 44100, 2, 192000},
                    Encoding{"wmav2", 48000, 2, 320000}),
    [](const testing::TestParamInfo<Encoding>& info) {
        // gtest accepts only letters, digits and underscores in these names, and they must be
        // unique. The first case becomes wmav1_8000_1ch_24k.
        return std::string(info.param.codec) + "_" + std::to_string(info.param.sampleRate) + "_" +
               std::to_string(info.param.channels) + "ch_" +
               std::to_string(info.param.bitRate / 1000) + "k";
    });

TEST(CorpusFidelity, EveryVersion2FileMatchesReferenceDecode) {
    const std::filesystem::path folder = std::filesystem::path(KZ_CORPUS_DIR) / "wma-v2";
    if (!std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "corpus folder " << folder << " is absent";
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The loop goes on after a failure, so the trace tells which file a message belongs to.
        SCOPED_TRACE(entry.path().string());
        expectMatchesReference(entry.path().string());
        ++files;
    }
    // An absent folder skips the test, but a folder that is present and empty fails it, since
    // nothing would have been compared.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace wmacoretest
