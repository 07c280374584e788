// Whole files against sox's decode, sample for sample and tail included:
// fixtures made here by two encoders, and the real-world corpus when present.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AdpcmFiles.h"

using namespace android;
using namespace kztest;

namespace {

testing::AssertionResult sameSamples(const std::vector<int16_t>& expected,
                                     const std::vector<int16_t>& actual) {
    // The form of mismatch with both ends stops at the shorter sequence, so a missing or surplus
    // tail shows as one iterator at its end and the other not.
    const auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (diff.first == expected.end() && diff.second == actual.end()) {
        return testing::AssertionSuccess();
    }
    const size_t at = static_cast<size_t>(diff.first - expected.begin());
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "sox gives " << expected.size() << " samples, the decoder " << actual.size();
    // When one side merely ran out, there is no pair of samples to print and the two sizes tell
    // the difference.
    if (diff.first != expected.end() && diff.second != actual.end()) {
        failure << "; first difference at sample " << at << ": " << *diff.first << " vs "
                << *diff.second;
    }
    return failure;
}

// Decodes the file every way the decoder can be fed and compares each
// result with sox's.
void expectMatchesSox(const std::string& path, const std::string& dir) {
    WavFile file;
    // A failed ASSERT returns from this helper only; the calling test goes on to its next
    // statement.
    ASSERT_TRUE(readWavFile(path, &file)) << path;
    ASSERT_TRUE(file.formatTag == 0x11 || file.formatTag == 2) << path;
    std::vector<int16_t> reference;
    ASSERT_TRUE(soxReference(path, file, &reference)) << path;
    // Two empty results would compare equal, so an empty reference must not count as a match.
    ASSERT_FALSE(reference.empty()) << path;
    // The decoder widens mono IMA to two channels, and soxReference() does the same to its
    // samples; MS keeps the file's count.
    const int32_t outChannels = file.formatTag == 0x11 ? 2 : file.channels;

    struct Feed {
        const char* what;
        size_t bufferBytes;
        bool inBand;
    };
    // Buffers of 5 and 7 bytes do not line up with the 4-byte groups or the block headers, so the
    // decoder has to gather blocks from many pieces. The in-band feed passes the format record as
    // the first buffer instead of in the track format.
    const Feed feeds[] = {
        {"one large buffer, record in the track format", 0, false},
        {"5-byte buffers, record in-band", 5, true},
        {"7-byte buffers, record in the track format", 7, false},
    };
    for (const Feed& feed : feeds) {
        const FileDecode d = decodeThroughFactory(file, feed.bufferBytes, feed.inBand);
        // The end status is checked apart from the samples, so that an error after the last good
        // block does not pass.
        EXPECT_EQ(ERROR_END_OF_STREAM, d.end) << path << ": " << feed.what;
        EXPECT_EQ(outChannels, d.channels) << path << ": " << feed.what;
        EXPECT_TRUE(sameSamples(reference, d.samples)) << path << ": " << feed.what;
    }

    // The same file once more through the command-line program, which reads the container on its
    // own.
    std::vector<int16_t> samples;
    int32_t channels = 0;
    ASSERT_TRUE(decodeWithKzdecode(path, dir, &samples, &channels)) << path;
    EXPECT_EQ(outChannels, channels) << path;
    EXPECT_TRUE(sameSamples(reference, samples)) << path << ": kzdecode";
}

struct Fixture {
    const char* name;
    int rate;
    int channels;
    const char* encode;  // command with IN and OUT
};

// Names become test names and file names, so they keep to letters, digits and underscores. Rates,
// channel counts and block sizes vary across both encoders, as each picks its own predictors and
// block layout.
const Fixture kFixtures[] = {
    {"ffmpeg_ima_mono_8000_256", 8000, 1, "ffmpeg -y -i IN -c:a adpcm_ima_wav -block_size 256 OUT"},
    {"ffmpeg_ima_stereo_44100_2048", 44100, 2,
     "ffmpeg -y -i IN -c:a adpcm_ima_wav -block_size 2048 OUT"},
    {"ffmpeg_ima_mono_48000_1024", 48000, 1,
     "ffmpeg -y -i IN -c:a adpcm_ima_wav -block_size 1024 OUT"},
    {"ffmpeg_ima_stereo_16000_512", 16000, 2,
     "ffmpeg -y -i IN -c:a adpcm_ima_wav -block_size 512 OUT"},
    {"sox_ima_mono_22050", 22050, 1, "sox IN -e ima-adpcm OUT"},
    {"sox_ima_stereo_48000", 48000, 2, "sox IN -e ima-adpcm OUT"},
    {"ffmpeg_ms_mono_11025_256", 11025, 1, "ffmpeg -y -i IN -c:a adpcm_ms -block_size 256 OUT"},
    {"ffmpeg_ms_stereo_44100_2048", 44100, 2, "ffmpeg -y -i IN -c:a adpcm_ms -block_size 2048 OUT"},
    {"ffmpeg_ms_stereo_8000_512", 8000, 2, "ffmpeg -y -i IN -c:a adpcm_ms -block_size 512 OUT"},
    {"ffmpeg_ms_mono_48000_1024", 48000, 1, "ffmpeg -y -i IN -c:a adpcm_ms -block_size 1024 OUT"},
    {"sox_ms_mono_8000", 8000, 1, "sox IN -e ms-adpcm OUT"},
    {"sox_ms_stereo_32000", 32000, 2, "sox IN -e ms-adpcm OUT"},
};

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// Found by GoogleTest through the argument's namespace; it prints the name where the default would
// dump the struct's bytes.
void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

class EncodedFileTest : public testing::TestWithParam<Fixture> {};

// Noise, a sweep and a loud square wave, so that steps, clamps and every
// coefficient pair an encoder picks are exercised; then the same file cut
// to end inside a block.
TEST_P(EncodedFileTest, MatchesSoxWholeAndTruncated) {
    const Fixture& f = GetParam();
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string source = dir + "/source.wav";
    const std::string encoded = dir + "/" + f.name + ".wav";
    ASSERT_TRUE(
        runQuietly("sox -n -r " + std::to_string(f.rate) + " -c " + std::to_string(f.channels) +
                   " -b 16 " + source +
                   " synth 1.3 pinknoise synth 1.3 sine mix 300-3000 synth 1.3 square mix 90 "
                   "vol 0.95"))
        << "sox cannot make the source";
    // IN is replaced before OUT, in a template that holds each of them once.
    ASSERT_TRUE(runQuietly(replaceAll(replaceAll(f.encode, "IN", source), "OUT", encoded)))
        << f.encode;
    expectMatchesSox(encoded, dir);

    WavFile file;
    ASSERT_TRUE(readWavFile(encoded, &file));
    // More than one block of payload has to be there, or the unsigned subtraction below could
    // wrap.
    ASSERT_GT(file.payload.size(), size_t(file.blockAlign));
    const std::string truncated = dir + "/truncated.wav";
    // Cuts half a block and 3 bytes more. With blockAlign 256 that is 131 bytes, so a payload of
    // whole blocks keeps 125 bytes of its last one, which ends inside a 4-byte group.
    ASSERT_TRUE(writeTruncated(file, file.payload.size() - file.blockAlign / 2 - 3, truncated));
    expectMatchesSox(truncated, dir);
    runQuietly("rm -rf '" + dir + "'");
}

INSTANTIATE_TEST_SUITE_P(Encoders, EncodedFileTest, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) {
                             return std::string(info.param.name);
                         });

// Called while the tests are being registered, before any test body runs, so a missing corpus
// cannot be reported from here.
std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    for (const char* folder : {"adpcm-ima", "adpcm-ms"}) {
        const std::string dir = std::string(KZ_CORPUS_DIR) + "/" + folder;
        DIR* d = opendir(dir.c_str());
        // Either folder may be missing without hiding the files of the other.
        if (d == nullptr) continue;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // The length test comes first, since substr with a start beyond the end would throw;
            // it also leaves out a file named just ".wav".
            if (name.size() > 4 && name.substr(name.size() - 4) == ".wav") {
                files.push_back(std::string(folder) + "/" + name);
            }
        }
        closedir(d);
    }
    // readdir gives no particular order; sorting keeps the order of the tests stable between runs.
    std::sort(files.begin(), files.end());
    // One placeholder entry keeps the suite from being empty, and the test turns it into a visible
    // skip.
    if (files.empty()) files.push_back("absent");
    return files;
}

class CorpusFileTest : public testing::TestWithParam<std::string> {};

TEST_P(CorpusFileTest, MatchesSox) {
    if (GetParam() == "absent") {
        GTEST_SKIP() << "no ADPCM corpus under " << KZ_CORPUS_DIR;
    }
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    // sox writes its reference beside the input, so work on a copy.
    const std::string copy = dir + "/input.wav";
    ASSERT_TRUE(
        runQuietly("cp '" + std::string(KZ_CORPUS_DIR) + "/" + GetParam() + "' '" + copy + "'"));
    expectMatchesSox(copy, dir);
    runQuietly("rm -rf '" + dir + "'");
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFileTest, testing::ValuesIn(corpusFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 // Test names allow no slash, dash or dot: "adpcm-ima/a.wav"
                                 // becomes "adpcm_ima_a_wav". The cast is needed because isalnum
                                 // is undefined for negative char values.
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
