// More than two channels reach their speakers: the AAC decoder's FAAD2
// path hands them out in that library's order (centre first), and kzdecode
// writes them in the order of the WAVE_FORMAT_EXTENSIBLE mask it sets, so
// each channel matches the same channel of ffmpeg's decode of the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "EndToEnd.h"
#include "KzdecodeFixtures.h"

namespace {

using kztest::TempDir;

struct LayoutCase {
    const char* layout;  // ffmpeg's name, which it gives the mask back as
    int channels;
    uint32_t mask;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.layout; }

// The largest difference between channel `ours` of one interleaving and
// channel `theirs` of the other, over the frames both hold.
int maxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int channels,
                  int ours, int theirs) {
    const size_t frames = std::min(a.size(), b.size()) / channels;
    int largest = 0;
    for (size_t f = 0; f < frames; ++f) {
        largest = std::max(largest, std::abs(a[f * channels + ours] - b[f * channels + theirs]));
    }
    return largest;
}

class KzdecodeChannels : public testing::TestWithParam<LayoutCase> {};

TEST_P(KzdecodeChannels, EachChannelIsFfmpegsSameChannel) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    KZ_SKIP_WITHOUT_TOOL("ffprobe");
    const LayoutCase& c = GetParam();
    TempDir dir;
    // A tone of its own in every channel, so that a channel in the wrong
    // place shows; AAC Main goes to the FAAD2 path.
    std::vector<std::string> args;
    std::string inputs;
    for (int i = 0; i < c.channels; ++i) {
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", "sine=f=" + std::to_string(300 + 170 * i) + ":d=2"});
        inputs += "[" + std::to_string(i) + "]";
    }
    args.insert(args.end(), {"-filter_complex",
                             inputs + "join=inputs=" + std::to_string(c.channels) +
                                 ":channel_layout=" + c.layout,
                             "-c:a", "aac", "-profile:a", "aac_main", "-b:a", "320k"});
    std::string error;
    const std::string input = kzdecode_test::makeWithFfmpeg(dir, "in.m4a", args, &error);
    ASSERT_FALSE(input.empty()) << error;

    const std::string output = dir.file("out.wav");
    const kztest::CommandResult run = kztest::runKzdecode({input, "-o", output, "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    kztest::WavData wav;
    ASSERT_TRUE(kztest::readWav16(output, &wav, &error)) << error;
    ASSERT_EQ(wav.channels, c.channels);
    EXPECT_EQ(wav.formatTag, 0xFFFE);
    EXPECT_EQ(wav.channelMask, c.mask);
    const kztest::CommandResult probe =
        kztest::runCommand({"ffprobe", "-v", "error", "-show_entries", "stream=channel_layout",
                            "-of", "default=nw=1:nk=1", output});
    EXPECT_EQ(probe.out, std::string(c.layout) + "\n") << probe.err;

    std::vector<int16_t> reference;
    ASSERT_TRUE(kztest::ffmpegDecode(input, {}, &reference, &error)) << error;
    ASSERT_EQ(reference.size(), wav.samples.size());
    // Two AAC Main decoders differ by a few dozen LSB on a tone; another
    // channel differs by thousands.
    constexpr int kAacTolerance = 256;
    for (int ours = 0; ours < c.channels; ++ours) {
        SCOPED_TRACE("channel " + std::to_string(ours));
        EXPECT_LE(maxDifference(wav.samples, reference, c.channels, ours, ours), kAacTolerance);
        for (int theirs = 0; theirs < c.channels; ++theirs) {
            if (theirs == ours) continue;
            EXPECT_GT(maxDifference(wav.samples, reference, c.channels, ours, theirs),
                      kAacTolerance)
                << "ffmpeg's channel " << theirs << " looks the same";
        }
    }
}

const LayoutCase kLayouts[] = {
    {"3.0", 3, 0x7},
    {"4.0", 4, 0x107},
    {"5.0", 5, 0x37},
    {"5.1", 6, 0x3F},
};

INSTANTIATE_TEST_SUITE_P(AacLibraryOrder, KzdecodeChannels, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             std::string name = info.param.layout;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return "Layout" + name;
                         });

}  // namespace
