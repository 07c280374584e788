// More than two channels reach their speakers: the AAC decoder's FAAD2
// path hands them out in that library's order (centre first), and kzdecode
// writes them in the order of the WAVE_FORMAT_EXTENSIBLE mask it sets, so
// each channel matches the same channel of ffmpeg's decode of the file. A
// WAV file's channels keep the speakers the file names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "EndToEnd.h"
#include "KzdecodeFixtures.h"
#include "MadeFiles.h"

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
    const kztest::CommandResult run = kztest::runKzdecode({input, "--no-trim", "-o", output, "-q"});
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

std::string layoutName(const testing::TestParamInfo<LayoutCase>& info) {
    std::string name = info.param.layout;
    for (char& ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return "Layout" + name;
}

INSTANTIATE_TEST_SUITE_P(AacLibraryOrder, KzdecodeChannels, testing::ValuesIn(kLayouts),
                         layoutName);

std::string layoutFfprobeReads(const std::string& path) {
    return kztest::runCommand({"ffprobe", "-v", "error", "-show_entries", "stream=channel_layout",
                               "-of", "default=nw=1:nk=1", path})
        .out;
}

// A WAV file of `c.channels` tones, one of its own in each channel, that
// names the speakers of `c.layout`; "" with the reason in *error.
std::string makeWavLayout(const TempDir& dir, const LayoutCase& c, std::string* error) {
    std::vector<std::string> args;
    std::string inputs;
    for (int i = 0; i < c.channels; ++i) {
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", "sine=f=" + std::to_string(200 + 150 * i) + ":d=1"});
        inputs += "[" + std::to_string(i) + "]";
    }
    args.insert(args.end(), {"-filter_complex",
                             inputs + "amerge=inputs=" + std::to_string(c.channels) +
                                 ",channelmap=channel_layout=" + c.layout + "[a]",
                             "-map", "[a]", "-c:a", "pcm_s16le"});
    return kzdecode_test::makeWithFfmpeg(dir, "in.wav", args, error);
}

class KzdecodeWavChannels : public testing::TestWithParam<LayoutCase> {};

// The WAV decoder passes the file's channels through as they lie: the
// output holds the same samples and names the same speakers, whatever
// their number.
TEST_P(KzdecodeWavChannels, KeepTheSpeakersTheFileNames) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    KZ_SKIP_WITHOUT_TOOL("ffprobe");
    const LayoutCase& c = GetParam();
    TempDir dir;
    std::string error;
    const std::string input = makeWavLayout(dir, c, &error);
    ASSERT_FALSE(input.empty()) << error;
    kztest::WavData in;
    ASSERT_TRUE(kztest::readWav16(input, &in, &error)) << error;
    ASSERT_EQ(in.channelMask, c.mask) << "ffmpeg named other speakers";

    const kztest::WavData out = kzdecode_test::decodeToWav(dir, "out", {input});
    EXPECT_EQ(out.channels, c.channels);
    EXPECT_EQ(out.formatTag, 0xFFFE);
    EXPECT_EQ(out.channelMask, c.mask);
    EXPECT_EQ(out.samples, in.samples);
    // ffprobe, reading each file itself, finds the same layout in both.
    const std::string layout = layoutFfprobeReads(dir.file("out.wav"));
    EXPECT_EQ(layout, layoutFfprobeReads(input));
    EXPECT_NE(layout.find(c.layout), std::string::npos) << layout;
}

const LayoutCase kWavLayouts[] = {
    {"quad", 4, 0x33},
    {"2.1", 3, 0xB},
    {"4.0", 4, 0x107},
    {"5.0(side)", 5, 0x607},
    {"5.1(side)", 6, 0x60F},
    {"7.1", 8, 0x63F},
    // One or two channels on other speakers than a plain file's.
    {"SL+SR", 2, 0x600},
    {"BC", 1, 0x100},
};

INSTANTIATE_TEST_SUITE_P(Wav, KzdecodeWavChannels, testing::ValuesIn(kWavLayouts), layoutName);

// A file that names no speakers (the plain format tag, or the mask 0) gets
// the first ones of the mask, in order, as before.
TEST(KzdecodeWavChannels, AFileThatNamesNoSpeakersGetsTheFirstOnes) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    TempDir dir;
    std::string error;
    const std::string quad = makeWavLayout(dir, {"quad", 4, 0x33}, &error);
    ASSERT_FALSE(quad.empty()) << error;
    kztest::WavData in;
    ASSERT_TRUE(kztest::readWav16(quad, &in, &error)) << error;
    // Offsets past "fmt ": the format tag, and the extensible mask.
    const struct {
        const char* name;
        size_t offset;
        std::string bytes;
    } kUnnamed[] = {
        {"plain-tag", 8, std::string("\x01\x00", 2)},
        {"mask-zero", 28, std::string(4, '\0')},
    };
    for (const auto& c : kUnnamed) {
        SCOPED_TRACE(c.name);
        const std::string input = kzdecode_test::patchedCopy(
            dir, std::string(c.name) + ".wav", quad, "fmt ", c.offset, c.bytes, &error);
        ASSERT_FALSE(input.empty()) << error;
        const kztest::WavData out =
            kzdecode_test::decodeToWav(dir, std::string("out-") + c.name, {input});
        EXPECT_EQ(out.formatTag, 0xFFFE);
        EXPECT_EQ(out.channelMask, 0xFu);
        EXPECT_EQ(out.samples, in.samples);
    }
}

}  // namespace
