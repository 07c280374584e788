// The written file is the presentation: frame n is the audio at T0 + n /
// rate. Streams made here from a sweep whose frames are known: a whole
// decode must line up with the source where the container records the
// encoder's delay and hold exactly the presented frames; a seek to S must
// write the whole decode from round(S x rate) on, and -t D exactly the
// slice [S, S + D).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "MadeFiles.h"
#include "Mp4Boxes.h"

namespace {

using kzhost_test::box;
using kzhost_test::Bytes;
using kzhost_test::joined;
using kztest::WavData;

// A sweep: no two stretches of it alike, so its lag is unambiguous.
const char* const kSweep[] = {"synth", "2", "sine", "300-3000", "vol", "0.5"};

std::vector<std::string> sweep(const std::string& out, int rate) {
    std::vector<std::string> argv = {"sox", "-n", "-r", std::to_string(rate), "-c", "1",
                                     "-b",  "16", out};
    argv.insert(argv.end(), std::begin(kSweep), std::end(kSweep));
    return argv;
}

// Channel 0 of interleaved samples.
std::vector<int16_t> firstChannel(const WavData& wav) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < wav.samples.size(); i += static_cast<size_t>(wav.channels)) {
        out.push_back(wav.samples[i]);
    }
    return out;
}

// The lag of `decoded` against `source` (positive: the decode is late), by
// cross-correlation of a stretch of the source's middle.
long lagOf(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
    const long span = 4096, reach = 2500, from = static_cast<long>(source.size()) / 2 - span / 2;
    long best = 0;
    double bestScore = -1e300;
    for (long lag = -reach; lag <= reach; ++lag) {
        if (from + lag < 0 || from + lag + span > static_cast<long>(decoded.size())) continue;
        double score = 0;
        for (long i = 0; i < span; ++i)
            score += static_cast<double>(source[from + i]) * decoded[from + lag + i];
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// The largest difference between `part` and `whole` from frame `at` on
// (interleaved), or -1 when `part` does not fit there.
int maxDifferenceAt(const WavData& whole, size_t at, const WavData& part) {
    const size_t channels = static_cast<size_t>(whole.channels);
    const size_t offset = at * channels;
    if (part.channels != whole.channels || offset + part.samples.size() > whole.samples.size()) {
        return -1;
    }
    int worst = 0;
    for (size_t i = 0; i < part.samples.size(); ++i) {
        worst = std::max(worst, std::abs(part.samples[i] - whole.samples[offset + i]));
    }
    return worst;
}

// An iTunSMPB tag in an iTunes metadata list: priming, padding and length.
Bytes iTunSmpbUdta(unsigned priming, unsigned padding, unsigned long long length) {
    char text[120];
    snprintf(text, sizeof(text), " 00000000 %08X %08X %016llX 00000000 00000000", priming, padding,
             length);
    const Bytes value(text, text + strlen(text));
    const Bytes hdlr = box(
        "hdlr", joined({Bytes(8, 0), Bytes{'m', 'd', 'i', 'r', 'a', 'p', 'p', 'l'}, Bytes(9, 0)}));
    const Bytes mean =
        box("mean", joined({Bytes(4, 0), Bytes{'c', 'o', 'm', '.', 'a', 'p', 'p', 'l', 'e', '.',
                                               'i', 'T', 'u', 'n', 'e', 's'}}));
    const Bytes name =
        box("name", joined({Bytes(4, 0), Bytes{'i', 'T', 'u', 'n', 'S', 'M', 'P', 'B'}}));
    const Bytes data = box("data", joined({Bytes{0, 0, 0, 1, 0, 0, 0, 0}, value}));
    const Bytes ilst = box("ilst", box("----", joined({mean, name, data})));
    return box("udta", box("meta", joined({Bytes(4, 0), hdlr, ilst})));
}

struct Row {
    const char* name;
    int rate;
    // Makes IN (the source sweep) into OUT.
    std::vector<std::string> encode;
    const char* extension;
    // The container records the encoder's delay and the length: the whole
    // decode is the source's length at lag 0. Elsewhere the whole decode
    // starts at the decoder's first audio. Either way a seek counts from
    // the whole decode's first frame.
    bool recorded;
    int seekTolerance;  // LSB, after a seek against the whole decode
    // How far the decoder's stamps may place a buffer off its frame: ASF
    // times are whole milliseconds.
    int stampSlack;
};

// ffmpeg's AAC encoder substitutes noise for some bands unless told not
// to; that noise comes from a random state no seek can restore.
const Row kRows[] = {
    {"pcm", 8000, {"sox", "IN", "OUT"}, "wav", true, 0, 0},
    {"ima_sox_256", 8000, {"sox", "IN", "-e", "ima-adpcm", "OUT"}, "wav", true, 0, 0},
    {"ms_sox", 22050, {"sox", "IN", "-e", "ms-adpcm", "OUT"}, "wav", true, 0, 0},
    {"ima_ffmpeg_1024",
     8000,
     {"ffmpeg", "-i", "IN", "-c:a", "adpcm_ima_wav", "OUT"},
     "wav",
     false,
     0,
     0},
    {"ms_ffmpeg_512",
     22050,
     {"ffmpeg", "-i", "IN", "-c:a", "adpcm_ms", "-block_size", "512", "OUT"},
     "wav",
     false,
     0,
     0},
    {"aac_lc_m4a",
     44100,
     {"ffmpeg", "-i", "IN", "-c:a", "aac", "-aac_pns", "0", "OUT"},
     "m4a",
     true,
     0,
     0},
    // FAAD2. AAC Main's predictors restart over 30 frames, which a seek
    // decodes first; the decode after it is a few LSB off (up to 4 here, 8
    // on aarch64, whose build of the library rounds its floats otherwise).
    {"aac_main_m4a",
     44100,
     {"ffmpeg", "-i", "IN", "-c:a", "aac", "-profile:a", "aac_main", "-aac_pns", "0", "OUT"},
     "m4a",
     true,
     8,
     0},
    {"aac_itunsmpb",
     44100,
     {"ffmpeg", "-i", "IN", "-c:a", "aac", "-aac_pns", "0", "-use_editlist", "0", "OUT"},
     "m4a",
     true,
     0,
     0},
    {"aac_adts",
     44100,
     {"ffmpeg", "-i", "IN", "-c:a", "aac", "-aac_pns", "0", "OUT"},
     "aac",
     false,
     0,
     0},
    // FAAD2 hands out nothing for its first frame: without a record the
    // window starts a frame in, and a seek counts from there.
    {"aac_main_adts",
     44100,
     {"ffmpeg", "-i", "IN", "-c:a", "aac", "-profile:a", "aac_main", "-aac_pns", "0", "OUT"},
     "aac",
     false,
     8,
     0},
    {"wma_v1", 44100, {"ffmpeg", "-i", "IN", "-c:a", "wmav1", "OUT"}, "wma", false, 2, 45},
    {"wma_v2", 22050, {"ffmpeg", "-i", "IN", "-c:a", "wmav2", "OUT"}, "wma", false, 2, 23},
};

class Presentation : public testing::TestWithParam<Row> {};

std::vector<std::string> withPaths(std::vector<std::string> argv, const std::string& in,
                                   const std::string& out) {
    for (std::string& arg : argv) {
        if (arg == "IN") arg = in;
        if (arg == "OUT") arg = out;
    }
    if (argv[0] == "ffmpeg") argv.insert(argv.begin() + 1, {"-nostdin", "-v", "error", "-y"});
    return argv;
}

TEST_P(Presentation, WholeSeekedAndCutDecodesAreTheWindowToTheFrame) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    KZ_SKIP_WITHOUT_TOOL("sox");
    const Row& row = GetParam();
    kztest::TempDir dir;
    const std::string source = dir.file("source.wav");
    std::string error;
    ASSERT_TRUE(kztest::makeFixture(sweep(source, row.rate), &error)) << error;
    std::string input = dir.file(std::string("in.") + row.extension);
    ASSERT_TRUE(kztest::makeFixture(withPaths(row.encode, source, input), &error)) << error;
    const long sourceFrames = std::lround(2.0 * row.rate);
    if (std::string(row.name) == "aac_itunsmpb") {
        // ffmpeg's own priming and the source's length, as iTunes records them.
        const Bytes tagged = kzhost_test::replaceBox(
            kzhost_test::fileBytes(input), {"moov", "udta"},
            iTunSmpbUdta(1024, 0, static_cast<unsigned long long>(sourceFrames)));
        ASSERT_FALSE(tagged.empty());
        input = dir.file("tagged.m4a");
        kzhost_test::writeBytes(input, tagged);
    }
    WavData reference;
    ASSERT_TRUE(kztest::readWav16(source, &reference, &error)) << error;

    const WavData whole = kzdecode_test::decodeToWav(dir, "whole", {input});
    ASSERT_GT(whole.channels, 0);
    const long frames = static_cast<long>(whole.samples.size()) / whole.channels;
    if (row.recorded) {
        EXPECT_EQ(sourceFrames, frames);
        EXPECT_EQ(0, lagOf(reference.samples, firstChannel(whole)));
    }

    // A pipe and a batch write the same window.
    const kztest::CommandResult piped = kztest::runKzdecode({input, "-q", "-f", "raw", "-o", "-"});
    ASSERT_EQ(0, piped.exitCode) << piped.err;
    EXPECT_EQ(whole.samples.size() * 2, piped.out.size());
    EXPECT_EQ(0, memcmp(piped.out.data(), whole.samples.data(),
                        std::min(piped.out.size(), whole.samples.size() * 2)));
    const kztest::CommandResult batch =
        kztest::runKzdecode({input, "-q", "--out-dir", dir.file("batch")});
    ASSERT_EQ(0, batch.exitCode) << batch.err;
    EXPECT_TRUE(kzhost_test::fileBytes(dir.file("whole.wav")) ==
                kzhost_test::fileBytes(
                    dir.file("batch/" + std::filesystem::path(input).stem().string() + ".wav")));

    for (const double seek : {0.3137, 1.3137}) {
        const std::string at = std::to_string(seek);
        const long first = std::lround(seek * whole.sampleRate);
        const WavData seeked = kzdecode_test::decodeToWav(dir, "seek", {input, "--seek", at});
        EXPECT_NEAR(frames - first, static_cast<long>(seeked.samples.size()) / whole.channels,
                    row.stampSlack)
            << "--seek " << at;
        int difference = -1;
        for (long off = -row.stampSlack; off <= row.stampSlack; ++off) {
            const int there = maxDifferenceAt(whole, static_cast<size_t>(first + off), seeked);
            if (there >= 0 && (difference < 0 || there < difference)) difference = there;
        }
        EXPECT_TRUE(difference >= 0 && difference <= row.seekTolerance)
            << "--seek " << at << ": " << difference;

        // A cut shorter than the distance from where the track lands to
        // the point must still start at the point.
        for (const char* const length : {"0.2113", "0.01"}) {
            const WavData cut =
                kzdecode_test::decodeToWav(dir, "cut", {input, "--seek", at, "-t", length});
            EXPECT_EQ(std::lround(std::stod(length) * whole.sampleRate),
                      static_cast<long>(cut.samples.size()) / whole.channels)
                << "--seek " << at << " -t " << length;
            EXPECT_EQ(0, maxDifferenceAt(seeked, 0, cut)) << "--seek " << at << " -t " << length;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MadeStreams, Presentation, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// The JSON document without its line breaks and indentation.
std::string compacted(const std::string& json) {
    std::string out;
    for (size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\n') {
            out += json[i];
            continue;
        }
        while (i + 1 < json.size() && json[i + 1] == ' ') ++i;
    }
    return out;
}

// --info and --json say what a decode writes and where that comes from.
TEST(PresentationInfo, ShowsTheWindowAndItsSource) {
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    KZ_SKIP_WITHOUT_TOOL("sox");
    kztest::TempDir dir;
    const std::string source = dir.file("source.wav");
    std::string error;
    ASSERT_TRUE(kztest::makeFixture(sweep(source, 8000), &error)) << error;
    const struct {
        std::vector<std::string> encode;
        const char* name;
        const char* text;
        const char* json;
    } files[] = {
        {{"ffmpeg", "-i", "IN", "-c:a", "aac", "OUT"},
         "elst.m4a",
         "frames 0 to 16000 (2.000 s); priming 1024, padding 384 (edit list)",
         "\"source\": \"edit list\",\"rate\": 8000,\"start\": 0,\"starts_at_first_audio\": false,"
         "\"frames\": 16000,"
         "\"priming\": 1024,\"padding\": 384"},
        {{"sox", "IN", "-e", "ima-adpcm", "OUT"},
         "fact.wav",
         "frames 0 to 16000 (2.000 s); priming 0, padding 160 (fact chunk)",
         "\"source\": \"fact chunk\",\"rate\": 8000,\"start\": 0,\"starts_at_first_audio\": false,"
         "\"frames\": 16000,"
         "\"priming\": 0,\"padding\": 160"},
        {{"ffmpeg", "-i", "IN", "-c:a", "aac", "OUT"},
         "none.aac",
         "the whole decoded track, from its first audio (none)",
         "\"source\": \"none\",\"rate\": 8000,\"start\": null,\"starts_at_first_audio\": true,"
         "\"frames\": null,"
         "\"priming\": null,\"padding\": null"},
    };
    for (const auto& file : files) {
        const std::string input = dir.file(file.name);
        ASSERT_TRUE(kztest::makeFixture(withPaths(file.encode, source, input), &error)) << error;
        const kztest::CommandResult text = kztest::runKzdecode({"--info", input});
        EXPECT_NE(text.out.find(std::string("Presentation    : ") + file.text + "\n"),
                  std::string::npos)
            << text.out;
        const kztest::CommandResult json = kztest::runKzdecode({"--info", "--json", input});
        EXPECT_NE(compacted(json.out).find(std::string("\"presentation\": {") + file.json + "}"),
                  std::string::npos)
            << json.out;
    }
}

// The corpus's MP4 files from other encoders: lena.m4a's edit list
// presents 12.271 s from 1024 frames of priming; File2.mp4 (HE-AAC v2, no
// edit list) is the whole decoded track. Seeks land on the frame; an
// encoder's noise bands (lena) and HE-AAC's SBR and PS state differ for a
// while after any seek, so only lena's audio is held against the whole.
TEST(PresentationCorpus, EditListAndHeAacWholeAndSeeked) {
    KZ_SKIP_WITHOUT_CORPUS("aac-lc");
    KZ_SKIP_WITHOUT_CORPUS("he-aac-v2");
    kztest::TempDir dir;
    const struct {
        const char* file;
        long frames;
        int seekTolerance;  // -1: the position alone
    } files[] = {
        {"aac-lc/lena.m4a", 541151, 32},
        {"he-aac-v2/ct_decodercheck/File2.mp4", 346112, -1},
    };
    for (const auto& file : files) {
        const std::string input = kztest::corpusPath(file.file);
        const WavData whole = kzdecode_test::decodeToWav(dir, "whole", {input});
        ASSERT_GT(whole.channels, 0) << file.file;
        EXPECT_EQ(file.frames, static_cast<long>(whole.samples.size()) / whole.channels)
            << file.file;
        const WavData seeked = kzdecode_test::decodeToWav(dir, "seek", {input, "--seek", "5.4321"});
        const long first = std::lround(5.4321 * whole.sampleRate);
        EXPECT_EQ(file.frames - first, static_cast<long>(seeked.samples.size()) / whole.channels)
            << file.file;
        if (file.seekTolerance >= 0) {
            const int difference = maxDifferenceAt(whole, static_cast<size_t>(first), seeked);
            EXPECT_TRUE(difference >= 0 && difference <= file.seekTolerance)
                << file.file << ": " << difference;
        }
    }
}

// An HE-AAC track with an edit list: the decoders hand out the SBR
// decoder's own delay, as the standard's reference decoder does (their
// output of File2.mp4 is the decoder check's reference output within 1
// LSB), while the record counts the priming without it. The written audio
// starts the priming plus that delay into what the decoder hands out.
TEST(PresentationCorpus, AnHeAacEditListSkipsTheSbrDelayToo) {
    KZ_SKIP_WITHOUT_CORPUS("he-aac-v2");
    kztest::TempDir dir;
    const std::string original = kztest::corpusPath("he-aac-v2/ct_decodercheck/File2.mp4");
    // 1000 frames of priming at the track's 22050 Hz, 7 s presented at the
    // movie's 600 Hz.
    const Bytes elst =
        box("elst", joined({Bytes(4, 0), kzhost_test::be32(1), kzhost_test::be32(4200),
                            kzhost_test::be32(1000), kzhost_test::be32(0x10000)}));
    const Bytes file = kzhost_test::fileBytes(original);
    std::vector<size_t> parents;
    const size_t tkhd = kzhost_test::boxAt(file, {"moov", "trak", "tkhd"}, &parents);
    ASSERT_NE(tkhd, std::string::npos);
    Bytes edited =
        kzhost_test::replaceBox(file, {"moov", "trak", "tkhd"},
                                joined({kzhost_test::boxBytes(file, tkhd), box("edts", elst)}));
    // The samples lie behind the moov box: their offsets move with it.
    parents.clear();
    const size_t stco =
        kzhost_test::boxAt(edited, {"moov", "trak", "mdia", "minf", "stbl", "stco"}, &parents);
    ASSERT_NE(stco, std::string::npos);
    for (uint32_t i = 0; i < kzhost_test::be32At(edited, stco + 12); ++i) {
        const size_t at = stco + 16 + 4 * i;
        const Bytes moved = kzhost_test::be32(kzhost_test::be32At(edited, at) + 8 + elst.size());
        std::copy(moved.begin(), moved.end(), edited.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const std::string input = dir.file("edited.mp4");
    kzhost_test::writeBytes(input, edited);

    const WavData all = kzdecode_test::decodeToWav(dir, "all", {input, "--no-trim"});
    const WavData presented = kzdecode_test::decodeToWav(dir, "presented", {input});
    ASSERT_EQ(44100, presented.sampleRate);
    EXPECT_EQ(7 * 44100, static_cast<long>(presented.samples.size()) / presented.channels);
    EXPECT_EQ(0, maxDifferenceAt(all, 2 * 1000 + 962, presented));
}

}  // namespace
