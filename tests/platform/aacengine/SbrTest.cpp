/*
 * Decodes HE-AAC v2 files from a corpus folder and checks what the engine reports and the samples
 * it writes. Most tests run two engines over the same units and change one thing in one of them,
 * such as the buffers, a reset or a cleared flag, then compare their PCM. The last test compares a
 * whole decode with a reference WAV file after searching for the delay between the two. Without
 * the corpus folder the tests are skipped, not failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "AacStreams.h"
#include "EngineUnderTest.h"

namespace aactest {
namespace {

const char kPackage[] = "he-aac-v2/ct_decodercheck/";

// Declares the string dir in the caller's scope, so it cannot be wrapped in a block of its own.
// GTEST_SKIP returns from the enclosing function, so the macro belongs directly in a test body; in
// a helper it would leave the helper alone and the test would run on.
#define REQUIRE_CORPUS(dir)                                                \
    const std::string dir = corpusDir();                                   \
    if (dir.empty()) {                                                     \
        GTEST_SKIP() << "corpus folder " << KZ_CORPUS_DIR << " is absent"; \
    }

// A failed load is recorded but does not stop the caller, because a fatal assertion cannot be used
// in a function that returns a value. The caller gets the track as the loader left it.
AacTrack loadCorpusTrack(const std::string& corpus, const std::string& name) {
    AacTrack track;
    EXPECT_TRUE(loadAacTrack(corpus + "/" + kPackage + name, &track)) << name;
    return track;
}

// The signalling text does not affect decoding; it names the case in failure messages.
struct SignallingCase {
    const char* file;
    const char* signalling;
};

// Every way of announcing SBR and PS: all decode to 44100 Hz stereo from
// a 22050 Hz mono core.
const SignallingCase kSignalling[] = {
    {"File2.mp4", "implicit SBR, implicit PS"},
    {"File3.mp4", "backward-compatible SBR, implicit PS"},
    {"File4.mp4", "backward-compatible SBR and PS"},
    {"File5.mp4", "hierarchical PS"},
    {"File7.3gp", "hierarchical SBR, implicit PS"},
};

// The rate and factor are checked twice, after configure and after the first unit. The caller must
// see 44100 (2 x 22050) before any audio is decoded, even where the configuration does not mention
// SBR, and the first frame must not change it.
TEST(Sbr, EverySignallingReportsSbrAndPsFromTheFirstFrame) {
    REQUIRE_CORPUS(corpus);
    for (const SignallingCase& c : kSignalling) {
        const AacTrack track = loadCorpusTrack(corpus, c.file);
        ASSERT_FALSE(track.units.empty()) << c.file;
        EngineUnderTest engine;
        ASSERT_EQ(engine.configure(track.config), 0) << c.signalling;
        EXPECT_EQ(engine.ext.outputSampleRate, 44100) << c.signalling;
        EXPECT_EQ(engine.ext.upsamplingFactor, 2) << c.signalling;
        ASSERT_EQ(engine.decode(track.units[0]), 0) << c.signalling;
        EXPECT_EQ(engine.ext.outputSampleRate, 44100) << c.signalling;
        EXPECT_EQ(engine.ext.upsamplingFactor, 2) << c.signalling;
        EXPECT_EQ(engine.ext.extendedObjectType, 29) << c.signalling;
        EXPECT_EQ(engine.ext.audioObjectType, 2) << c.signalling;
        EXPECT_EQ(engine.ext.streamChannels, 2) << c.signalling;
        EXPECT_TRUE(engine.ext.aacPlusEnabled) << c.signalling;
        EXPECT_TRUE(engine.guardIntact());
    }
}

// Both engines get the same five units, one through the helper and one with two separate output
// vectors. The vectors are reused for each frame, so the comparison at the end covers the fifth
// frame.
TEST(Sbr, SecondHalfOfAnUpsampledFrameGoesToOutputBufferPlus) {
    REQUIRE_CORPUS(corpus);
    const AacTrack track = loadCorpusTrack(corpus, "File2.mp4");
    EngineUnderTest contiguous;
    EngineUnderTest split;
    ASSERT_EQ(contiguous.configure(track.config), 0);
    ASSERT_EQ(split.configure(track.config), 0);
    std::vector<int16_t> first(2048 + 16, 0x1111);
    std::vector<int16_t> second(2048 + 16, 0x2222);
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(contiguous.decode(track.units[i]), 0);
        // Fills the interface by hand, since the test needs its own output pointers. The used
        // count goes back to zero for each unit because each one starts at the head of its own
        // buffer.
        split.ext.inputBuffer = track.units[i].data();
        split.ext.inputLength = static_cast<int32_t>(track.units[i].size());
        split.ext.inputUsedBytes = 0;
        split.ext.outputBuffer = first.data();
        split.ext.outputBufferPlus = second.data();
        ASSERT_EQ(PVMP4AudioDecodeFrame(&split.ext, split.state), 0);
    }
    const std::vector<int16_t> whole = contiguous.pcm();
    // 1024 pairs x factor 2 x 2 channels = 4096 samples, so the split lies at sample 2048. The
    // values at index 2048 of the two vectors show a write past either half.
    ASSERT_EQ(whole.size(), 4096u);
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 2048, first.begin()));
    EXPECT_TRUE(std::equal(whole.begin() + 2048, whole.end(), second.begin()));
    EXPECT_EQ(first[2048], 0x1111);
    EXPECT_EQ(second[2048], 0x2222);
}

// The first frame, where SBR and PS are found, may share its buffer with
// the units after it.
TEST(Sbr, FirstUnitsSharingOneBufferDecodeAsSeparateOnes) {
    REQUIRE_CORPUS(corpus);
    const AacTrack track = loadCorpusTrack(corpus, "File2.mp4");
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < 3; ++i) {
        buffer.insert(buffer.end(), track.units[i].begin(), track.units[i].end());
    }
    EngineUnderTest separate;
    EngineUnderTest together;
    ASSERT_EQ(separate.configure(track.config), 0);
    ASSERT_EQ(together.configure(track.config), 0);
    int32_t offset = 0;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(separate.decode(track.units[i]), 0);
        // Passes the full buffer length with a moving offset, so the engine sees the later units
        // behind the current one and must stop at the unit's end by itself.
        ASSERT_EQ(together.decode(buffer.data(), static_cast<int32_t>(buffer.size()), offset), 0);
        EXPECT_EQ(together.ext.inputUsedBytes, static_cast<int32_t>(track.units[i].size()));
        EXPECT_EQ(together.pcm(), separate.pcm()) << "unit " << i;
        // The next unit is found through the reported count alone. A wrong count would also make
        // the following decodes start at the wrong byte.
        offset += together.ext.inputUsedBytes;
    }
    EXPECT_EQ(together.ext.extendedObjectType, 29);
    EXPECT_EQ(together.ext.upsamplingFactor, 2);
}

// A seek keeps the SBR and PS decision and starts from no history.
TEST(Sbr, ResetKeepsSbrAndPs) {
    REQUIRE_CORPUS(corpus);
    const AacTrack track = loadCorpusTrack(corpus, "File2.mp4");
    EngineUnderTest engine;
    EngineUnderTest fresh;
    ASSERT_EQ(engine.configure(track.config), 0);
    ASSERT_EQ(fresh.configure(track.config), 0);
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(engine.decode(track.units[i]), 0);
    }
    PVMP4AudioDecoderResetBuffer(engine.state);
    // Unit 50 does not follow unit 9, as after a seek. Any overlap or filter state left from the
    // first ten units would make this frame differ from that of the fresh engine.
    ASSERT_EQ(engine.decode(track.units[50]), 0);
    ASSERT_EQ(fresh.decode(track.units[50]), 0);
    EXPECT_EQ(engine.pcm(), fresh.pcm());
    EXPECT_EQ(engine.ext.upsamplingFactor, 2);
    EXPECT_EQ(engine.ext.outputSampleRate, 44100);
    EXPECT_EQ(engine.ext.extendedObjectType, 29);
}

// The decoder source may clear aacPlusEnabled after the second frame. The
// codec cannot drop SBR from a running stream, and the output length the
// caller computes stays, so the engine goes on decoding SBR.
TEST(Sbr, ClearingAacPlusAfterTheSecondFrameKeepsTheOutputLength) {
    REQUIRE_CORPUS(corpus);
    const AacTrack track = loadCorpusTrack(corpus, "File3.mp4");
    EngineUnderTest cleared;
    EngineUnderTest untouched;
    ASSERT_EQ(cleared.configure(track.config), 0);
    ASSERT_EQ(untouched.configure(track.config), 0);
    for (size_t i = 0; i < 20; ++i) {
        // Units 0 and 1 are already decoded here, so the flag is cleared just before the third.
        // The comparison inside the loop names the first frame that differs.
        if (i == 2) {
            cleared.ext.aacPlusEnabled = false;
        }
        ASSERT_EQ(cleared.decode(track.units[i]), 0);
        ASSERT_EQ(untouched.decode(track.units[i]), 0);
        ASSERT_EQ(cleared.pcm(), untouched.pcm()) << "frame " << i;
    }
    EXPECT_EQ(cleared.ext.upsamplingFactor, 2);
    EXPECT_TRUE(cleared.guardIntact());
}

// Walks the RIFF chunks until "data" and returns its bytes as 16-bit samples, with the channels
// still interleaved. The format chunk is not checked, and sizes and samples are copied in host
// byte order, which suits a little-endian machine. An unreadable file or one without a data chunk
// gives an empty vector.
std::vector<int16_t> readWavSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    // The chunks start after the 12-byte RIFF header, and each has an 8-byte header of its own.
    for (size_t pos = 12; pos + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[pos + 4], 4);
        if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            // A data size larger than the file is cut to the bytes present.
            const size_t end = std::min(bytes.size(), pos + 8 + size);
            samples.resize((end - pos - 8) / 2);
            std::memcpy(samples.data(), &bytes[pos + 8], samples.size() * 2);
            break;
        }
        // Chunks are padded to an even length: a size of 16 moves pos by 24, a size of 5 by 14.
        pos += 8 + size + (size & 1);
    }
    return samples;
}

// Compares ours[i + lag] with reference[i], with lag, from and count in single samples, not pairs.
// It stops at the end of the shorter signal, and no overlap gives 1e9, so that an empty comparison
// cannot pass for a match.
double rmsAtLag(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, size_t lag,
                size_t from, size_t count) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < from + count && i + lag < ours.size() && i < reference.size(); ++i) {
        const double d = ours[i + lag] - reference[i];
        sum += d * d;
        ++n;
    }
    return n ? std::sqrt(sum / n) : 1e9;
}

// The package's reference output, aligned for the priming that the engine
// keeps, at the 3GPP K=15 level.
TEST(Sbr, MatchesTheConformanceReferenceOutput) {
    REQUIRE_CORPUS(corpus);
    const AacTrack track = loadCorpusTrack(corpus, "sbr_i-ps_i.mp4");
    const std::vector<int16_t> reference =
        readWavSamples(corpus + "/" + kPackage + "aacPlusv2.wav");
    ASSERT_GT(reference.size(), 200000u);
    EngineUnderTest engine;
    ASSERT_EQ(engine.configure(track.config), 0);
    int frames = 0;
    const std::vector<int16_t> ours = decodeAll(&engine, track.units, &frames);
    // The priming is a whole number of stereo pairs below 8192 samples.
    size_t bestLag = 0;
    double best = 1e9;
    // Steps of two keep left against left and right against right. The window starts at sample
    // 100000, well past the start of the signal, and ends at 104096, within the reference length
    // asserted above.
    for (size_t lag = 0; lag < 8192; lag += 2) {
        const double rms = rmsAtLag(ours, reference, lag, 100000, 4096);
        if (rms < best) {
            best = rms;
            bestLag = lag;
        }
    }
    // A lag other than zero was chosen only after samples beyond 100000 + lag were compared, so
    // the subtraction cannot wrap.
    const size_t overlap = std::min(ours.size() - bestLag, reference.size());
    const double rms = rmsAtLag(ours, reference, bestLag, 0, overlap);
    std::printf("priming %zu pairs, RMS %.3f LSB over %zu samples\n", bestLag / 2, rms, overlap);
    EXPECT_LE(rms, 0.577);
}

}  // namespace
}  // namespace aactest
