// Whole files through kzdecode (the host's extractor and the plugin) against
// independent decodes: ffmpeg for the engine's streams, the faad command for
// the streams the engine refuses, the conformance package's own reference.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "AdtsStreams.h"
#include "EndToEnd.h"

using namespace kztest;

namespace {

// FFmpeg's own tolerance for its AAC decoder tests.
constexpr int kMaxDifference = 2;

// On a non-zero exit code wav stays empty, so callers look at run.exitCode before they use the
// samples.
struct Decoded {
    CommandResult run;
    WavData wav;
};

// Runs the command with its WAV in a temporary folder of its own and reads the samples back while
// that folder is still in scope. Trimming is off, so the output lines up with untrimmedReference;
// extra arguments go last.
Decoded kzdecode(const std::string& input, const std::vector<std::string>& arguments = {}) {
    TempDir dir;
    std::vector<std::string> args = {input, "--no-trim", "-q", "-o", dir.file("out.wav")};
    args.insert(args.end(), arguments.begin(), arguments.end());
    Decoded d;
    d.run = runKzdecode(args);
    std::string error;
    // A failed run records no test failure here, because BrokenFilesEndCleanly accepts exit code
    // 1; each test judges the code itself.
    if (d.run.exitCode == 0) {
        // EXPECT rather than ASSERT, since a fatal assertion can only return from a void function.
        EXPECT_TRUE(readWav16(dir.file("out.wav"), &d.wav, &error)) << error;
    }
    return d;
}

// Goes by the name alone and is case-sensitive. The length check keeps size() - 4 from wrapping on
// short names.
bool isAdts(const std::string& path) {
    return path.size() > 4 && path.substr(path.size() - 4) == ".aac";
}

// Every access unit decoded, priming kept (raw ADTS has no edit list).
std::vector<int16_t> untrimmedReference(const std::string& path) {
    // The option belongs to the MP4 demuxer, so ADTS input goes without it.
    return referencePcm(path, isAdts(path) ? std::vector<std::string>{}
                                           : std::vector<std::string>{"-ignore_editlist", "1"});
}

// Returns 0 when ffprobe fails or prints no number. expectMatchesIndependentDecode refuses that
// value before it reaches the division in asDecoderOutput.
int channelsOf(const std::string& path) {
    const CommandResult r =
        runCommand({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                    "stream=channels", "-of", "csv=p=0", path});
    // csv=p=0 leaves out the section name, so the text starts with the digits atoi needs.
    return r.exitCode == 0 ? atoi(r.out.c_str()) : 0;
}

// The reference in the decoder's two output channels: mono doubled, and for
// 5.1 the front centre mixed at half level into the front pair (the
// reference's order is FL FR FC LFE BL BR).
std::vector<int16_t> asDecoderOutput(const std::vector<int16_t>& reference, int channels) {
    // Only 1, 2 and 6 channels are valid here: the last branch below takes any other count for 5.1
    // and reads three samples of each frame.
    if (channels == 2) return reference;
    std::vector<int16_t> out;
    const size_t frames = reference.size() / channels;
    out.reserve(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const int16_t* f = &reference[i * channels];
        if (channels == 1) {
            out.insert(out.end(), {f[0], f[0]});
        } else {
            // Each operand is halved before the addition, as the decoder's own mix does. Centre 1
            // and left 1 give 0 + 0 = 0, where halving the sum would give 1. At full scale, 16383
            // + 16383 = 32766 still fits 16 bits. LFE and the back pair are left out.
            const int16_t centre = f[2] >> 1;
            out.push_back(static_cast<int16_t>(centre + (f[0] >> 1)));
            out.push_back(static_cast<int16_t>(centre + (f[1] >> 1)));
        }
    }
    return out;
}

// The fatal assertions return from this helper only, so a caller that adds steps after it would
// still run them.
void expectMatchesIndependentDecode(const std::string& path) {
    const Decoded ours = kzdecode(path);
    ASSERT_EQ(ours.run.exitCode, 0) << path << ": " << ours.run.err;
    EXPECT_EQ(ours.wav.channels, 2);
    const int channels = channelsOf(path);
    ASSERT_TRUE(channels == 1 || channels == 2 || channels == 6) << channels;
    const std::vector<int16_t> reference = asDecoderOutput(untrimmedReference(path), channels);
    // Without this, a failed ffmpeg decode would leave nothing to compare against.
    ASSERT_FALSE(reference.empty()) << path;
    const SampleComparison c = compareSamples(reference, ours.wav.samples);
    // Catches whole units lost or repeated: one 1024-sample LC unit in two channels moves the
    // count by 2048.
    EXPECT_EQ(c.actualCount, c.expectedCount) << path << ": frame counts differ";
    EXPECT_LE(c.maxAbsDiff, kMaxDifference) << path << ": " << describe(c);
}

// The file name does double duty: its extension picks the container, and the whole name becomes
// the test's name, so it has to be unique in the list.
struct Encoding {
    const char* file;
    const char* options;
};

class EncodedStreams : public ::testing::TestWithParam<Encoding> {};

TEST_P(EncodedStreams, MatchWithinTwoLsbFrameForFrame) {
    const std::string path = encodeAac(GetParam().file, 2, GetParam().options);
    if (path.empty()) GTEST_SKIP() << "ffmpeg could not encode " << GetParam().file;
    expectMatchesIndependentDecode(path);
}

INSTANTIATE_TEST_SUITE_P(
    Aac, EncodedStreams,
    ::testing::Values(
        Encoding{"lc_mono_8000.m4a", "-ar 8000 -ac 1 -b:a 24k"},
        Encoding{"lc_stereo_11025.m4a", "-ar 11025 -ac 2 -b:a 48k"},
        Encoding{"lc_mono_12000.m4a", "-ar 12000 -ac 1 -b:a 32k"},
        Encoding{"lc_stereo_16000.m4a", "-ar 16000 -ac 2 -b:a 64k"},
        Encoding{"lc_mono_22050.m4a", "-ar 22050 -ac 1 -b:a 48k"},
        Encoding{"lc_stereo_24000.m4a", "-ar 24000 -ac 2 -b:a 96k"},
        Encoding{"lc_mono_32000.m4a", "-ar 32000 -ac 1 -b:a 64k"},
        Encoding{"lc_stereo_44100.m4a", "-ar 44100 -ac 2 -b:a 128k"},
        Encoding{"lc_mono_44100.m4a", "-ar 44100 -ac 1 -b:a 96k"},
        Encoding{"lc_stereo_48000.m4a", "-ar 48000 -ac 2 -b:a 160k"},
        Encoding{"lc_mono_64000.m4a", "-ar 64000 -ac 1 -b:a 128k"},
        Encoding{"lc_stereo_88200.m4a", "-ar 88200 -ac 2 -b:a 256k"},
        Encoding{"lc_mono_96000.m4a", "-ar 96000 -ac 1 -b:a 192k"},
        Encoding{"lc_stereo_96000.m4a", "-ar 96000 -ac 2 -b:a 256k"},
        Encoding{"ltp_stereo_44100.m4a", "-profile:a aac_ltp -strict -2 -ar 44100 -ac 2"},
        Encoding{"lc_stereo_22050_adts.aac", "-ar 22050 -ac 2 -b:a 64k"},
        Encoding{"lc_stereo_48000_adts.aac", "-ar 48000 -ac 2 -b:a 128k"},
        Encoding{"lc_surround_48000.m4a", "-ar 48000 -af aformat=channel_layouts=5.1 -b:a 320k"}),
    [](const ::testing::TestParamInfo<Encoding>& info) {
        std::string name = info.param.file;
        // Test names may hold only letters, digits and underscores: lc_mono_8000.m4a becomes
        // lc_mono_8000_m4a. The cast matters because isalnum is undefined for negative char
        // values.
        for (char& c : name) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(AacEndToEnd, BareConfigurationDecodesLikeTheDescriptor) {
    const std::string path = encodeAac("lc_stereo_32000_raw.m4a", 1, "-ar 32000 -ac 2");
    if (path.empty()) GTEST_SKIP() << "ffmpeg could not encode";
    const Decoded esds = kzdecode(path);
    const Decoded raw = kzdecode(path, {"--aac-config", "raw"});
    ASSERT_EQ(raw.run.exitCode, 0);
    ASSERT_FALSE(raw.wav.samples.empty());
    // Equality with a non-empty result also proves that the descriptor run succeeded, since a
    // failed one leaves no samples.
    EXPECT_EQ(raw.wav.samples, esds.wav.samples);
}

// Compares for exact equality instead of kMaxDifference, as both sides decode with the same
// library.
TEST(AacEndToEnd, MainProfileIsIdenticalToTheFaadCommand) {
    const std::string path =
        encodeAac("main_stereo_48000.m4a", 2, "-profile:a aac_main -ar 48000 -ac 2");
    if (path.empty()) GTEST_SKIP() << "ffmpeg could not encode";
    const Decoded ours = kzdecode(path);
    ASSERT_EQ(ours.run.exitCode, 0);
    EXPECT_EQ(ours.wav.sampleRate, 48000);
    const std::vector<int16_t> reference = faadPcm(path);
    // The library's first frame is empty in both, so the outputs line up.
    ASSERT_GT(reference.size(), 2048u * 50);
    EXPECT_EQ(ours.wav.samples, reference);
}

class CorpusStreams : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusStreams, MatchWithinTwoLsbFrameForFrame) {
    const std::string path = corpusPath(GetParam());
    if (!std::ifstream(path).good()) GTEST_SKIP() << "corpus file not found: " << path;
    // Streams with implicit SBR announce the core rate: their first unit is
    // decoded twice, and the output still matches from the first frame on.
    expectMatchesIndependentDecode(path);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, CorpusStreams,
    ::testing::Values("aac-lc/apple_voice_memo.m4a", "aac-lc/blank_video.m4v",
                      "aac-lc/classical.m4a", "aac-lc/lena.m4a", "aac-lc/no-tags.m4a",
                      "aac-other/adts-mpeg4.aac", "aac-other/empty1s.aac",
                      "aac-other/mutagen_empty.aac", "aac-other/pr-544.m4a",
                      "aac-multichannel/multiple-aac-tracks.mp4",
                      "he-aac-v2/ct_decodercheck/File1.aac", "he-aac-v2/ct_decodercheck/File2.mp4",
                      "he-aac-v2/ct_decodercheck/File3.mp4", "he-aac-v2/ct_decodercheck/File4.mp4",
                      "he-aac-v2/ct_decodercheck/File5.mp4", "he-aac-v2/ct_decodercheck/File6.3gp",
                      "he-aac-v2/ct_decodercheck/File7.3gp"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        // The folder stays in the name, which keeps equal file names in different folders apart:
        // aac-lc/lena.m4a becomes aac_lc_lena_m4a.
        std::string name = info.param;
        for (char& c : name) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(AacEndToEnd, ImplicitSbrTrackReportsItsRateChangeOnce) {
    const std::string path = corpusPath("he-aac-v2/ct_decodercheck/File2.mp4");
    if (!std::ifstream(path).good()) GTEST_SKIP() << "corpus file not found: " << path;
    const CommandResult r = runKzdecode({path, "-q", "--trace"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<std::string> lines;
    // Keeps the first three lines of the trace and ignores the rest.
    for (std::string line; std::getline(in, line) && lines.size() < 3;) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 is a prefix test, and the trailing space keeps a longer number from
    // matching. The change has to come before any audio.
    EXPECT_EQ(lines[0].rfind("-1012 ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "0 0 8192");
    // A second report of the change would put -1012 here again.
    EXPECT_EQ(lines[2].rfind("0 ", 0), 0u);
}

TEST(AacEndToEnd, ConformanceReferenceWithinTheK15Level) {
    const std::string path = corpusPath("he-aac-v2/ct_decodercheck/sbr_i-ps_i.mp4");
    const std::string wav = corpusPath("he-aac-v2/ct_decodercheck/aacPlusv2.wav");
    if (!std::ifstream(path).good()) GTEST_SKIP() << "corpus file not found: " << path;
    WavData reference;
    std::string error;
    ASSERT_TRUE(readWav16(wav, &reference, &error)) << error;
    const Decoded ours = kzdecode(path);
    ASSERT_EQ(ours.run.exitCode, 0);

    // The plugin keeps the priming an edit list would trim: skip it.
    const int64_t primingSamples = static_cast<int64_t>(untrimmedReference(path).size()) -
                                   static_cast<int64_t>(referencePcm(path).size());
    // The subtraction is signed so that a failed untrimmed decode shows as a negative number here
    // instead of wrapping to a huge offset.
    ASSERT_GE(primingSamples, 0);
    // Counts interleaved samples, not frames, so it can index the WAV data directly.
    const size_t priming = static_cast<size_t>(primingSamples);
    // Keeps the index priming + i below within our output; extra samples at the end are allowed.
    ASSERT_GE(ours.wav.samples.size(), priming + reference.samples.size());
    double sum = 0;
    for (size_t i = 0; i < reference.samples.size(); ++i) {
        const double d = ours.wav.samples[priming + i] - reference.samples[i];
        sum += d * d;
    }
    // An empty reference would give 0/0, a NaN, which fails the comparison below.
    const double rms = std::sqrt(sum / reference.samples.size());
    RecordProperty("rms_lsb", std::to_string(rms));
    // The limit is on the average error in 16-bit steps, so single samples may differ by more.
    EXPECT_LE(rms, 0.577);
}

// Either a decode or an orderly refusal passes, and the samples are not looked at; any other exit
// code fails.
TEST(AacEndToEnd, BrokenFilesEndCleanly) {
    for (const char* name : {"broken/adts-sf-escape.aac", "broken/truncated-64bit.mp4"}) {
        const std::string path = corpusPath(name);
        // The skip returns from the whole test, not just from this pass of the loop.
        if (!std::ifstream(path).good()) GTEST_SKIP() << "corpus file not found: " << path;
        const Decoded d = kzdecode(path);
        EXPECT_TRUE(d.run.exitCode == 0 || d.run.exitCode == 1) << name << ": " << d.run.exitCode;
    }
}

}  // namespace
