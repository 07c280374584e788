/*
 * Checks the IMA ADPCM decoder at two levels: the function that decodes one 4-bit code, and the
 * one that walks a whole block into the tPCM sample area. Single codes are checked against worked
 * values first, and a later test then uses that function as the reference for the block walk.
 * record() and randomBlock() build the input, and decode() passes both to the block function. The
 * area holds two channels per frame even for mono, so frame f sits at samples 2 * f and 2 * f + 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "wavdec/ImaAdpcm.h"

using namespace android;

namespace {

typedef std::vector<uint8_t> Bytes;

std::unique_ptr<tPCM> record(int channels, int blockAlign, int bits = 4) {
    // The parentheses zero the whole record before the fields below are set.
    std::unique_ptr<tPCM> pcm(new tPCM());
    pcm->channels = channels;
    pcm->numChannels = static_cast<uint8_t>(channels);
    pcm->bitsPerSample = static_cast<uint16_t>(bits);
    pcm->blockAlign = static_cast<uint16_t>(blockAlign);
    pcm->dataLength = 0x7fffffff;
    return pcm;
}

// A block of random codes behind headers with the given predictors and
// step indexes.
Bytes randomBlock(size_t size, const std::vector<std::pair<int16_t, int16_t>>& headers,
                  unsigned seed) {
    std::mt19937 rng(seed);
    Bytes block(size);
    for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
    // Each channel's header is 4 bytes: predictor, then step index, both 16-bit little-endian. A
    // header that does not fit in the block is left out. Passing more headers than channels
    // overwrites the first codes with fixed bytes.
    for (size_t c = 0; c < headers.size() && 4 * c + 4 <= size; ++c) {
        const uint16_t p = static_cast<uint16_t>(headers[c].first);
        const uint16_t i = static_cast<uint16_t>(headers[c].second);
        block[4 * c] = uint8_t(p);
        block[4 * c + 1] = uint8_t(p >> 8);
        block[4 * c + 2] = uint8_t(i);
        block[4 * c + 3] = uint8_t(i >> 8);
    }
    return block;
}

int decode(const Bytes& block, tPCM* pcm, size_t len) {
    return OMX_IMAADPCM_DEC(reinterpret_cast<const char*>(block.data()), static_cast<int>(len),
                            pcm);
}

TEST(ImaAdpcmTest, OneCodeAgainstThePredictor) {
    struct Case {
        int code, index, predictor, sample, nextIndex;
    };
    // A code adds step/8 plus step, step/2 and step/4 for its bits 2, 1 and 0, and bit 3 makes the
    // sum negative. Code 7 at index 0 (step 7) gives 0 + 7 + 3 + 1 = 11 and raises the index by 8;
    // code 8 at index 8 (step 16) then takes 2 away, giving 9, and lowers the index by 1. Each of
    // the first four rows starts from the sample and index the row before it left.
    const Case cases[] = {
        // The worked sequence: 0x87 gives 11 then 9, then codes 15 and 0.
        {7, 0, 0, 11, 8},
        {8, 8, 11, 9, 7},
        {15, 7, 9, -16, 15},
        {0, 15, -16, -13, 14},
        // Samples and the index stay in range at both ends.
        {7, 88, 32767, 32767, 88},
        {15, 88, -32768, -32768, 88},
        {0, 0, 5, 5, 0},
        // An index outside the table yields 0 and stays.
        {3, 89, 100, 0, 89},
        {3, -1, 100, 0, -1},
    };
    for (const Case& c : cases) {
        int index = c.index;
        EXPECT_EQ(c.sample, omx_decode_ima_adpcm_one(static_cast<char>(c.code), &index,
                                                     static_cast<short>(c.predictor)))
            << c.code << "@" << c.index;
        EXPECT_EQ(c.nextIndex, index) << c.code << "@" << c.index;
    }
}

TEST(ImaAdpcmTest, WorkedGroupInAMonoBlockComesOutAsStereo) {
    // The low nibble comes first, so 0x87 holds codes 7 and 8, and 0x0F holds 15 and 0. These are
    // the four codes of the worked sequence, behind a header with predictor 0 and index 0.
    const Bytes block = {0, 0, 0, 0, 0x87, 0x0F, 0, 0};
    auto pcm = record(1, 8);
    // One header sample and one 4-byte group of 8 codes; the four codes from the zero bytes are
    // counted but not compared.
    ASSERT_EQ(9, decode(block, pcm.get(), block.size()));
    const short expected[] = {0, 11, 9, -16, -13};
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(expected[f], pcm->pcm0()[2 * f]) << f;
        EXPECT_EQ(expected[f], pcm->pcm0()[2 * f + 1]) << f;
    }
}

TEST(ImaAdpcmTest, FrameCountsFollowTheBlockAndItsWholeGroups) {
    struct Case {
        const char* what;
        int channels, blockAlign, len, bits, frames;
    };
    // A frame count is 1 for the header plus 8 for each whole group: (100 - 4) / 4 = 24 groups
    // give 193 in mono, and 11 bytes hold one group and a rest, so 9. With 8 bits per sample the
    // count is (256 - 4) + 1 = 253. A block no longer than its header gives nothing, and the
    // oversized ones stop at what the area holds, 5457 and 2729.
    const Case cases[] = {
        {"mono 256", 1, 256, 256, 4, 505},
        {"stereo 2048", 2, 2048, 2048, 4, 2041},
        {"shortened to len", 1, 256, 100, 4, 193},
        {"mono ends inside a group", 1, 11, 11, 4, 9},
        {"stereo ends inside a group", 2, 22, 22, 4, 9},
        {"header and a partial group", 1, 6, 6, 4, 1},
        {"no longer than the mono header", 1, 4, 4, 4, 0},
        {"no longer than the stereo header", 2, 8, 8, 4, 0},
        {"bitsPerSample 0", 1, 256, 256, 0, 0},
        {"8-bit count takes fewer frames", 1, 256, 256, 8, 253},
        {"len 0", 1, 256, 0, 4, 0},
        {"three channels", 3, 256, 256, 4, 0},
        {"mono beyond the area", 1, 4000, 4000, 4, 5457},
        {"stereo beyond the area", 2, 4000, 4000, 4, 2729},
    };
    for (const Case& c : cases) {
        // In the mono rows the second header lands on the first codes, which does not matter as
        // only counts are checked.
        const Bytes block = randomBlock(c.blockAlign, {{0, 10}, {0, 20}}, 1);
        auto pcm = record(c.channels, c.blockAlign, c.bits);
        pcm->dataLength = 0x5A5A5A5A;  // the field behind the area must survive
        EXPECT_EQ(c.frames, decode(block, pcm.get(), c.len)) << c.what;
        EXPECT_EQ(0x5A5A5A5A, pcm->dataLength) << c.what;
    }
}

// The walk must match decoding every code on its own, low nibble first,
// channel groups alternating, for every step index.
TEST(ImaAdpcmTest, BlockWalkMatchesCodeByCodeDecoding) {
    for (int channels = 1; channels <= 2; ++channels) {
        // Steps of 8 reach both ends of the table, 0 and 88. The second channel gets 88 - start,
        // so the two channels run at different step sizes, and the first predictor goes from
        // -13000 to 13400.
        for (int16_t start = 0; start <= 88; start += 8) {
            const int blockAlign = 2048;
            const Bytes block =
                randomBlock(blockAlign, {{int16_t(start * 300 - 13000), start}, {-7, 88 - start}},
                            start + channels);
            auto pcm = record(channels, blockAlign);
            const int frames = decode(block, pcm.get(), block.size());
            ASSERT_EQ(omx_ima_adpcm_block_frames(channels, blockAlign), frames);

            for (int c = 0; c < channels; ++c) {
                short predictor = static_cast<short>(block[4 * c] | (block[4 * c + 1] << 8));
                // The low byte is enough here, as every index in this test is at most 88.
                int index = block[4 * c + 2];
                std::vector<short> expected = {predictor};
                // Groups follow the headers and alternate by channel: in stereo the left ones
                // start at bytes 8, 16, 24 and the right ones at 12, 20, 28.
                for (size_t g = 4 * channels + 4 * c; g + 4 <= block.size(); g += 4 * channels) {
                    for (int k = 0; k < 8; ++k) {
                        const char code =
                            static_cast<char>((block[g + k / 2] >> (4 * (k & 1))) & 15);
                        // k / 2 picks the byte and k & 1 the nibble, so k = 0 is the low half of
                        // the first byte and k = 7 the high half of the fourth.
                        predictor = omx_decode_ima_adpcm_one(code, &index, predictor);
                        expected.push_back(predictor);
                    }
                }
                // For 2048 bytes this is 511 * 8 + 1 = 4089 frames in mono and 255 * 8 + 1 = 2041
                // in stereo.
                ASSERT_EQ(size_t(frames), expected.size());
                for (int f = 0; f < frames; ++f) {
                    const short left = pcm->pcm0()[2 * f], right = pcm->pcm0()[2 * f + 1];
                    ASSERT_EQ(expected[f], c == 0 ? left : right)
                        << channels << " ch, start " << start << ", channel " << c << ", frame "
                        << f;
                    if (channels == 1) {
                        ASSERT_EQ(left, right) << f;
                    }
                }
            }
        }
    }
}

TEST(ImaAdpcmTest, StereoBlockStartsWithBothHeaderSamples) {
    const Bytes block = randomBlock(512, {{1000, 30}, {-2000, 40}}, 3);
    auto pcm = record(2, 512);
    ASSERT_EQ(505, decode(block, pcm.get(), block.size()));
    // The header predictors come out unchanged as frame 0, left then right, before any code is
    // applied.
    EXPECT_EQ(1000, pcm->pcm0()[0]);
    EXPECT_EQ(-2000, pcm->pcm0()[1]);
}

TEST(ImaAdpcmTest, HeaderIndexOutsideTheTableSilencesThatChannel) {
    // 89 and more, and negative values (a reserved byte of 0x80 or more).
    for (int16_t bad : {int16_t(89), int16_t(0x0100), int16_t(-1), int16_t(-32768)}) {
        const Bytes mono = randomBlock(256, {{1234, bad}}, 4);
        auto pcm = record(1, 256);
        ASSERT_EQ(505, decode(mono, pcm.get(), mono.size()));
        // The header sample is still output; the zeros begin with the first code, at sample 2. As
        // a bad index does not move, the silence lasts to the end of the block.
        EXPECT_EQ(1234, pcm->pcm0()[0]);
        for (int s = 2; s < 2 * 505; ++s) ASSERT_EQ(0, pcm->pcm0()[s]) << bad << " at " << s;

        // In stereo the other channel decodes as it would with a valid index.
        const Bytes good = randomBlock(256, {{500, 30}, {-500, 30}}, 5);
        Bytes bent = good;
        // Bytes 6 and 7 are the step index of the second channel, so the two blocks differ in
        // nothing else.
        bent[6] = uint8_t(bad);
        bent[7] = uint8_t(uint16_t(bad) >> 8);
        auto a = record(2, 256), b = record(2, 256);
        // (256 - 8) / 8 = 31 groups per channel, 31 * 8 + 1 = 249 frames; a bad index does not
        // shorten the block.
        ASSERT_EQ(249, decode(good, a.get(), good.size()));
        ASSERT_EQ(249, decode(bent, b.get(), bent.size()));
        EXPECT_EQ(-500, b->pcm0()[1]);
        for (int f = 0; f < 249; ++f) {
            ASSERT_EQ(a->pcm0()[2 * f], b->pcm0()[2 * f]) << bad << " frame " << f;
            if (f > 0) {
                ASSERT_EQ(0, b->pcm0()[2 * f + 1]) << bad << " frame " << f;
            }
        }
    }
}

}  // namespace
