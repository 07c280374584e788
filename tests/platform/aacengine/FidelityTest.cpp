/*
 * Decodes whole tracks with the engine and with ffmpeg and requires the two to agree within
 * kMaxDifference per sample. The reference is first folded to two channels, because the engine's
 * frames are compared as stereo pairs. One suite runs over streams encoded for the test, the other
 * over files of a corpus folder, and is skipped when that is absent. Both end in expectFaithful,
 * which also checks the output guard.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "EngineUnderTest.h"
#include "TestStreams.h"
#include "aacdec/SixChannelMix.h"

namespace aactest {
namespace {

// FFmpeg's own tolerance for its AAC decoder tests.
const int kMaxDifference = 2;

// The reference in the engine's two-channel form: mono duplicated, and the
// front centre (third channel in the decoder's order) mixed into the front
// pair for three channels and more.
std::vector<int16_t> toEngineLayout(const std::vector<int16_t>& reference, size_t channels) {
    std::vector<int16_t> stereo;
    const size_t frames = reference.size() / channels;
    stereo.reserve(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const int16_t* in = &reference[i * channels];
        int16_t left = in[0];
        int16_t right = channels > 1 ? in[1] : in[0];
        // Channels past the third are never read: a six-channel frame contributes its front pair
        // with the centre mixed in, and nothing of the other three.
        if (channels > 2) {
            android::sixChannelMixCentre(&in[2], &left, &right, 1);
        }
        stereo.push_back(left);
        stereo.push_back(right);
    }
    return stereo;
}

// The defaults describe a failed comparison: sameLength stays false on an early return, when
// maxDifference is still 0 and would pass by itself. mismatchAt indexes interleaved stereo
// samples, so 2049 is the right sample of frame 1024.
struct Comparison {
    int frames = 0;
    int maxDifference = 0;
    size_t mismatchAt = 0;
    bool sameLength = false;
};

// Decodes the whole track and compares it with ffmpeg's decode of `path`.
Comparison compareWithReference(const std::string& path, const AacTrack& track, bool* guardIntact) {
    Comparison result;
    EngineUnderTest engine;
    EXPECT_EQ(engine.configure(track.config), 0) << path;
    const std::vector<int16_t> ours = decodeAll(&engine, track.units, &result.frames);
    *guardIntact = engine.guardIntact();
    const std::vector<int16_t> reference = ffmpegReference(path);
    const size_t ourFrames = ours.size() / 2;
    // The channel count follows from the two lengths. Ten units of 1024 give 10240 frames, and a
    // reference of 61440 samples then means 6 channels. With one unit failed, 61440 is no multiple
    // of 9216 and the comparison ends here. Passing the check also makes channels at least 1, so
    // toEngineLayout never divides by zero.
    if (ourFrames == 0 || reference.empty() || reference.size() % ourFrames != 0) {
        return result;
    }
    const size_t channels = reference.size() / ourFrames;
    const std::vector<int16_t> expected = toEngineLayout(reference, channels);
    result.sameLength = expected.size() == ours.size();
    for (size_t i = 0; i < ours.size() && i < expected.size(); ++i) {
        // Both samples promote to int, so even 32767 against -32768 gives 65535 without overflow.
        const int difference = std::abs(ours[i] - expected[i]);
        // Strictly greater keeps the first place where the largest difference occurs.
        if (difference > result.maxDifference) {
            result.maxDifference = difference;
            result.mismatchAt = i;
        }
    }
    return result;
}

void expectFaithful(const std::string& path, const AacTrack& track) {
    bool guardIntact = false;
    const Comparison c = compareWithReference(path, track, &guardIntact);
    EXPECT_TRUE(c.sameLength) << path << ": " << c.frames << " frames of " << track.units.size();
    EXPECT_LE(c.maxDifference, kMaxDifference) << path << " at sample " << c.mismatchAt;
    EXPECT_GT(c.frames, 0);
    EXPECT_TRUE(guardIntact);
}

// The first field becomes the test name, so it must be unique and hold only letters, digits or
// underscores.
const EncodedStream kEncoded[] = {
    {"mono8000", 8000, "mono", ""},
    {"stereo11025", 11025, "stereo", ""},
    {"mono16000", 16000, "mono", ""},
    {"stereo22050", 22050, "stereo", ""},
    {"stereo24000", 24000, "stereo", ""},
    {"mono32000", 32000, "mono", ""},
    {"stereo44100", 44100, "stereo", ""},
    {"mono48000", 48000, "mono", ""},
    {"stereo64000", 64000, "stereo", ""},
    {"stereo88200", 88200, "stereo", ""},
    {"mono96000", 96000, "mono", ""},
    {"ltpStereo44100", 44100, "stereo", "-profile:a aac_ltp -strict -2"},
    {"ltpMono22050", 22050, "mono", "-profile:a aac_ltp -strict -2"},
    {"threeChannels48000", 48000, "3.0", ""},
    {"fiveChannels44100", 44100, "5.0", ""},
    {"fiveone48000", 48000, "5.1", ""},
    {"sevenone48000", 48000, "7.1", ""},
};

class EncodedFidelity : public ::testing::TestWithParam<EncodedStream> {};

TEST_P(EncodedFidelity, MatchesAnIndependentDecode) {
    const AacTrack track = loadEncoded(GetParam());
    ASSERT_FALSE(track.units.empty());
    expectFaithful(encodeStream(GetParam()), track);
}

INSTANTIATE_TEST_SUITE_P(Engine, EncodedFidelity, ::testing::ValuesIn(kEncoded),
                         [](const ::testing::TestParamInfo<EncodedStream>& info) {
                             return std::string(info.param.name);
                         });

const char* const kCorpusStreams[] = {
    "he-aac-v2/ct_decodercheck/File1.aac",
    "he-aac-v2/ct_decodercheck/File2.mp4",
    "he-aac-v2/ct_decodercheck/File3.mp4",
    "he-aac-v2/ct_decodercheck/File4.mp4",
    "he-aac-v2/ct_decodercheck/File5.mp4",
    "he-aac-v2/ct_decodercheck/File6.3gp",
    "he-aac-v2/ct_decodercheck/File7.3gp",
    "aac-lc/apple_voice_memo.m4a",
    "aac-lc/blank_video.m4v",
    "aac-lc/classical.m4a",
    "aac-lc/lena.m4a",
    "aac-lc/no-tags.m4a",
    "aac-multichannel/multiple-aac-tracks.mp4",
    "aac-other/empty1s.aac",
    "aac-other/pr-544.m4a",
    "aac-other/mutagen_empty.aac",
    "aac-other/adts-mpeg4.aac",
};

class CorpusFidelity : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusFidelity, MatchesAnIndependentDecode) {
    // Only an absent folder skips the test; a track that cannot be loaded from a folder that is
    // present fails it.
    const std::string corpus = corpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "corpus folder " << KZ_CORPUS_DIR << " is absent";
    }
    const std::string path = corpus + "/" + GetParam();
    AacTrack track;
    ASSERT_TRUE(loadAacTrack(path, &track)) << path;
    expectFaithful(path, track);
}

INSTANTIATE_TEST_SUITE_P(Engine, CorpusFidelity, ::testing::ValuesIn(kCorpusStreams),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 // GoogleTest takes only letters, digits and underscores here, so
                                 // aac-lc/lena.m4a becomes aac_lc_lena_m4a. The cast matters
                                 // because isalnum is undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace aactest
