#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "wavdec/MsAdpcm.h"

using namespace android;

namespace {

typedef std::vector<uint8_t> Bytes;

// A Microsoft ADPCM state set up as the WAV decoder sets it up, owning its
// buffers for the test's lifetime.
class MsState {
public:
    MsState(int channels, int blockAlign, int samplesPerBlock, int32_t dataLength = 0x7fffffff) {
        pcm.numChannels = static_cast<uint8_t>(channels);
        pcm.channels = channels;
        pcm.blockAlign = static_cast<uint16_t>(blockAlign);
        pcm.samplesPerBlock = static_cast<uint16_t>(samplesPerBlock);
        pcm.dataLength = dataLength;
        EXPECT_EQ(0, omx_msadpcm_dec_init(&pcm, &state));
    }
    ~MsState() { omx_msadpcm_dec_deinit(&state); }

    std::vector<int16_t> decode(const Bytes& block) {
        memcpy(state.block, block.data(), block.size());
        EXPECT_EQ(1, omx_msadpcm_decode_block(&state));
        return std::vector<int16_t>(state.samples,
                                    state.samples + state.channels * state.samplesPerBlock);
    }

    tPCM pcm{};
    MSADPCM_PRIVATE state{};
};

// A mono block: coefficient-pair index, delta, sample 1, sample 2, codes.
Bytes monoBlock(uint8_t pair, int16_t delta, int16_t sample1, int16_t sample2, const Bytes& codes) {
    Bytes b(7 + codes.size());
    b[0] = pair;
    const int16_t fields[3] = {delta, sample1, sample2};
    for (int k = 0; k < 3; ++k) {
        b[1 + 2 * k] = uint8_t(fields[k]);
        b[2 + 2 * k] = uint8_t(uint16_t(fields[k]) >> 8);
    }
    for (size_t k = 0; k < codes.size(); ++k) b[7 + k] = codes[k];
    return b;
}

TEST(MsAdpcmTest, MonoBlocksDecodeAsWorkedOut) {
    struct Case {
        const char* what;
        Bytes block;
        std::vector<int16_t> samples;
    };
    const Case cases[] = {
        {"worked example", monoBlock(0, 16, 0, 0, {0x70, 0x8F}), {0, 0, 112, 112, -160, -262}},
        // 512 x 100 - 256 x 50 over 256 is 150; a delta of 16 stays 16.
        {"pair 1, delta floor", monoBlock(1, 16, 100, 50, {0x01}), {50, 100, 150, 216}},
        // -192 >> 8 is -1 where a truncating division gives 0; and -57664
        // >> 8 is -226, not -225.
        {"arithmetic shift", monoBlock(3, 16, -1, 0, {0x00}), {0, -1, -1, -1}},
        {"arithmetic shift, larger", monoBlock(3, 16, -300, -1, {0x00}), {-1, -300, -226, -245}},
        // The clamped sample is the history of the next one.
        {"clamped history", monoBlock(0, 1000, 30000, 0, {0x7F}), {0, 30000, 32767, 30369}},
        {"clamped low", monoBlock(0, 1000, -30000, 0, {0x87}), {0, -30000, -32768, -11768}},
    };
    for (const Case& c : cases) {
        MsState ms(1, static_cast<int>(c.block.size()), static_cast<int>(c.samples.size()));
        EXPECT_EQ(c.samples, ms.decode(c.block)) << c.what;
    }
}

// The per-sample rule written out plainly, one channel of a block: the
// kernel's loops (one per coefficient pair, with and without delta checks)
// must give the same samples.
std::vector<int16_t> decodeChannelPlainly(const Bytes& block, int channels, int c, int frames) {
    static const int coeff1[7] = {256, 512, 0, 192, 240, 460, 392};
    static const int coeff2[7] = {0, -256, 0, 64, 0, -208, -232};
    static const int adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                       768, 614, 512, 409, 307, 230, 230, 230};
    auto field = [&](int offset) { return int16_t(block[offset] | (block[offset + 1] << 8)); };
    const int pair = block[c];
    int delta = field(channels + 2 * c);
    std::vector<int16_t> out = {field(5 * channels + 2 * c), field(3 * channels + 2 * c)};
    for (int f = 2; f < frames; ++f) {
        const int nibbleIndex = (f - 2) * channels + c;
        const int byte = block[7 * channels + nibbleIndex / 2];
        const int code = nibbleIndex % 2 ? byte & 15 : byte >> 4;
        const int prediction = (coeff1[pair] * out[f - 1] + coeff2[pair] * out[f - 2]) >> 8;
        const int signedCode = code & 8 ? code - 16 : code;
        const int sample = std::min(32767, std::max(-32768, signedCode * delta + prediction));
        const int16_t next = int16_t((adaptation[code] * delta) >> 8);
        delta = next < 16 ? 16 : next;
        out.push_back(int16_t(sample));
    }
    return out;
}

TEST(MsAdpcmTest, EveryCoefficientPairMatchesThePlainRule) {
    // Header deltas at the edges of the ranges the loops test for, and
    // outside the usual range altogether, each followed by codes that
    // shrink the delta most (0x00), grow it most (0x88), or random ones.
    const int16_t deltas[] = {-32768, -1, 0, 16, 17, 18, 20, 21, 3640, 3641, 10922, 10923, 32767};
    const int leads[] = {0x00, 0x88, -1};
    std::mt19937 rng(7);
    for (int channels = 1; channels <= 2; ++channels) {
        const int blockAlign = channels == 1 ? 256 : 512;
        const int frames = omx_msadpcm_block_frames(channels, blockAlign);
        const int combinations = channels == 1 ? 7 : 49;
        for (int combination = 0; combination < combinations; ++combination) {
            for (int16_t delta : deltas) {
                for (int lead : leads) {
                    Bytes block(blockAlign);
                    for (uint8_t& b : block) b = uint8_t(rng());
                    if (lead >= 0) {
                        std::fill_n(block.begin() + 7 * channels, 4, uint8_t(lead));
                    }
                    block[0] = uint8_t(combination % 7);
                    if (channels == 2) block[1] = uint8_t(combination / 7);
                    for (int c = 0; c < channels; ++c) {
                        block[channels + 2 * c] = uint8_t(delta);
                        block[channels + 2 * c + 1] = uint8_t(uint16_t(delta) >> 8);
                    }
                    MsState ms(channels, blockAlign, frames);
                    const std::vector<int16_t> decoded = ms.decode(block);
                    for (int c = 0; c < channels; ++c) {
                        const std::vector<int16_t> expected =
                            decodeChannelPlainly(block, channels, c, frames);
                        for (int f = 0; f < frames; ++f) {
                            ASSERT_EQ(expected[f], decoded[f * channels + c])
                                << channels << " ch, pairs " << combination << ", delta " << delta
                                << ", lead " << lead << ", channel " << c << ", frame " << f;
                        }
                    }
                }
            }
        }
    }
}

TEST(MsAdpcmTest, StereoBlockInterleavesHeaderSamplesThenCodes) {
    // Pairs 0/0, deltas 16/32, sample 1 10/20, sample 2 30/40; code byte
    // 0x1F: left code 1, right code 15 (-1).
    const Bytes block = {0, 0, 16, 0, 32, 0, 10, 0, 20, 0, 30, 0, 40, 0, 0x1F};
    MsState ms(2, 15, 3);
    EXPECT_EQ((std::vector<int16_t>{30, 40, 10, 20, 26, -12}), ms.decode(block));
}

TEST(MsAdpcmTest, FullStereoBlockFillsItsSamples) {
    EXPECT_EQ(2036, omx_msadpcm_block_frames(2, 2048));
    EXPECT_EQ(4084, omx_msadpcm_block_frames(1, 2048));
    Bytes block(2048, 0x35);
    block[0] = 2;
    block[1] = 6;
    MsState ms(2, 2048, 2036);
    const std::vector<int16_t> samples = ms.decode(block);
    ASSERT_EQ(4072u, samples.size());
    EXPECT_NE(0, samples.back());
}

TEST(MsAdpcmTest, CoefficientPairOutsideTheTableSilencesTheBlock) {
    for (uint8_t pair : {uint8_t(7), uint8_t(255)}) {
        MsState mono(1, 9, 6);
        EXPECT_EQ(std::vector<int16_t>(6, 0), mono.decode(monoBlock(pair, 16, 5, 5, {0x77, 0x77})));
        MsState stereo(2, 15, 3);
        const Bytes block = {0, pair, 16, 0, 16, 0, 10, 0, 20, 0, 30, 0, 40, 0, 0x11};
        EXPECT_EQ(std::vector<int16_t>(6, 0), stereo.decode(block)) << int(pair);
    }
}

// A state whose count exceeds what the block holds decodes the block's
// frames and leaves the rest silent; a block shorter than its header, or
// more than two channels, decodes to silence.
TEST(MsAdpcmTest, CountsTheBlockCannotHoldStayInsideTheBuffers) {
    MsState tooMany(1, 9, 40);
    std::vector<int16_t> expected = {0, 0, 112, 112, -160, -262};
    expected.resize(40, 0);
    EXPECT_EQ(expected, tooMany.decode(monoBlock(0, 16, 0, 0, {0x70, 0x8F})));

    MsState shortBlock(2, 13, 4);
    EXPECT_EQ(std::vector<int16_t>(8, 0), shortBlock.decode(Bytes(13, 0x11)));
    MsState threeChannels(3, 64, 4);
    EXPECT_EQ(std::vector<int16_t>(12, 0), threeChannels.decode(Bytes(64, 0x11)));
}

TEST(MsAdpcmTest, BlocksPastTheBudgetAreSilentUntilReset) {
    const Bytes block = monoBlock(0, 16, 0, 0, {0x70, 0x8F});
    const std::vector<int16_t> decoded = {0, 0, 112, 112, -160, -262};
    MsState ms(1, 9, 6, 17);  // 17 bytes allow two blocks
    EXPECT_EQ(2, ms.state.blockCount);
    EXPECT_EQ(decoded, ms.decode(block));
    EXPECT_EQ(decoded, ms.decode(block));
    EXPECT_EQ(std::vector<int16_t>(6, 0), ms.decode(block));
    EXPECT_EQ(std::vector<int16_t>(6, 0), ms.decode(block));
    omx_msadpcm_reset(&ms.pcm, &ms.state);
    EXPECT_EQ(0, ms.state.blocksDecoded);
    EXPECT_EQ(decoded, ms.decode(block));
}

TEST(MsAdpcmTest, NullPointersAreIgnored) {
    tPCM pcm{};
    MSADPCM_PRIVATE state{};
    EXPECT_EQ(0, omx_msadpcm_dec_init(nullptr, &state));
    EXPECT_EQ(0, omx_msadpcm_dec_init(&pcm, nullptr));
    omx_msadpcm_reset(nullptr, &state);
    omx_msadpcm_dec_deinit(nullptr);
    EXPECT_EQ(1, omx_msadpcm_decode_block(&state));  // no buffers: nothing written
    EXPECT_EQ(nullptr, state.samples);
}

}  // namespace
