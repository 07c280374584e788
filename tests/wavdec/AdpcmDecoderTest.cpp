// The two ADPCM rows of the WAV decoder, driven through the factory.
#include <gtest/gtest.h>

#include <random>

#include "DecoderHarness.h"
#include "ReadAllocations.h"
#include "WavTestUtil.h"

using namespace android;
using namespace kztest;

namespace {

// The format tags as they stand in the record. Both fit in one byte, so the tests below can read
// the tag back from info[0] alone.
constexpr uint16_t kIma = 0x11;
constexpr uint16_t kMs = 2;

// A WAV decoder made by the factory over a track of the given channel
// count and rate that carries the record.
DecoderHarness wavHarness(int32_t trackChannels, int32_t rate, const Bytes& info) {
    return DecoderHarness("WAV", trackFormat(trackChannels, rate, &info));
}

Bytes randomBytes(size_t n, unsigned seed) {
    // The generator's sequence is fixed by the standard, so a seed gives the same bytes on every
    // run and platform.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
    return b;
}

// Blocks whose headers are valid for either format: IMA step index 0 and
// MS coefficient pair 0.
Bytes blocks(uint16_t tag, uint16_t channels, size_t blockAlign, size_t bytes, unsigned seed) {
    Bytes b = randomBytes(bytes, seed);
    // The step must not be 0, or the loop would not end; callers with a blockAlign of 0 pass 1
    // instead.
    for (size_t at = 0; at < bytes; at += blockAlign) {
        for (size_t c = 0; c < channels; ++c) {
            // An IMA header takes 4 bytes per channel, with the step index in bytes 2 and 3. The
            // bounds tests let the last block be cut short anywhere, even inside its header.
            if (tag == kIma && at + 4 * c + 3 < bytes) {
                b[at + 4 * c + 2] = 0;
                b[at + 4 * c + 3] = 0;
            }
            // An MS block opens with one coefficient index byte per channel, so zeroing the first
            // `channels` bytes is enough.
            if (tag == kMs && at + c < bytes) b[at + c] = 0;
        }
    }
    return b;
}

TEST(AdpcmDecoderTest, MonoImaIsAnnouncedAsStereoFirst) {
    // A mono block of 256 bytes has a 4-byte header that holds one sample and 252 bytes with two
    // codes each: 1 + 504 = 505 frames. Written as two 16-bit channels that makes 505 * 4 = 2020
    // bytes.
    const Bytes info = wavInfo(kIma, 1, 8000, 4, 256, 505);
    DecoderHarness h = wavHarness(1, 8000, info);
    h.source->add(Step::timed(blocks(kIma, 1, 256, 512, 1), 0));
    h.startDecoder();
    EXPECT_EQ(INFO_FORMAT_CHANGED, h.read().status);
    EXPECT_EQ(2, h.formatInt(kKeyChannelCount));
    Output first = h.read();
    ASSERT_EQ(OK, first.status);
    EXPECT_EQ(2020u, first.bytes.size());
    EXPECT_EQ(0, first.timeUs);
    Output second = h.read();
    ASSERT_EQ(OK, second.status);
    EXPECT_EQ(63125, second.timeUs);  // 505 frames at 8000 Hz
    EXPECT_EQ(ERROR_END_OF_STREAM, h.read().status);
}

TEST(AdpcmDecoderTest, MsKeepsTheStreamChannelCount) {
    // The MS header takes 7 bytes per channel and holds two frames. In stereo, 2048 - 14 = 2034
    // bytes give one frame each, so a block has 2036 frames, or 8144 bytes of output.
    const Bytes info = wavInfo(kMs, 2, 44100, 4, 2048, 2036);
    DecoderHarness h = wavHarness(2, 44100, info);
    h.source->add(Step::timed(blocks(kMs, 2, 2048, 2048, 2), 0));
    h.startDecoder();
    Output out = h.read();
    ASSERT_EQ(OK, out.status);
    EXPECT_EQ(8144u, out.bytes.size());
    EXPECT_EQ(2, h.formatInt(kKeyChannelCount));
}

// Descriptions whose blocks the work areas or the block layout cannot hold
// are refused when taken up; the largest that fit decode whole blocks.
TEST(AdpcmDecoderTest, DescriptionsAreCheckedAgainstTheWorkAreas) {
    struct Case {
        const char* what;
        Bytes info;
        status_t status;
        size_t outputBytes;
    };
    // The IMA limits count whole groups: 2733 bytes in mono hold 682 groups of 8 frames plus the
    // header sample, 5457 frames, and 2737 in stereo hold 341 groups, 2729 frames. For MS the
    // stated samplesPerBlock decides the output as long as the block can hold it: 2036 is the most
    // for 2048 stereo bytes, so 2037 is refused while 1000 gives 4000 bytes.
    const Case cases[] = {
        {"IMA, three channels", wavInfo(kIma, 3, 8000, 4, 256, 249), UNKNOWN_ERROR, 0},
        {"IMA, blockAlign 0", wavInfo(kIma, 2, 8000, 4, 0, 0), UNKNOWN_ERROR, 0},
        {"IMA mono past the area", wavInfo(kIma, 1, 8000, 4, 2734, 0), UNKNOWN_ERROR, 0},
        {"IMA stereo past the area", wavInfo(kIma, 2, 8000, 4, 2738, 0), UNKNOWN_ERROR, 0},
        {"IMA mono, largest block", wavInfo(kIma, 1, 8000, 4, 2733, 0), OK, 4 * 5457},
        {"IMA stereo, largest block", wavInfo(kIma, 2, 8000, 4, 2737, 0), OK, 4 * 2729},
        {"IMA, bitsPerSample 0", wavInfo(kIma, 2, 8000, 0, 512, 0), OK, 0},
        {"MS, three channels", wavInfo(kMs, 3, 8000, 4, 256, 2), UNKNOWN_ERROR, 0},
        {"MS, blockAlign 0", wavInfo(kMs, 1, 8000, 4, 0, 2), UNKNOWN_ERROR, 0},
        {"MS, block shorter than its header", wavInfo(kMs, 2, 8000, 4, 13, 2), UNKNOWN_ERROR, 0},
        {"MS, samplesPerBlock 0", wavInfo(kMs, 2, 8000, 4, 2048, 0), UNKNOWN_ERROR, 0},
        {"MS, more samples than the block holds", wavInfo(kMs, 2, 8000, 4, 2048, 2037),
         UNKNOWN_ERROR, 0},
        {"MS, fewer samples than the block holds", wavInfo(kMs, 2, 8000, 4, 2048, 1000), OK, 4000},
        {"MS mono, largest block", wavInfo(kMs, 1, 8000, 4, 65535, 65535), OK, 2 * 65535},
    };
    for (const Case& c : cases) {
        const uint16_t tag = c.info[0], channels = c.info[2];
        // The record is little-endian, with blockAlign in bytes 12 and 13.
        const size_t blockAlign = c.info[12] | (c.info[13] << 8);
        DecoderHarness h = wavHarness(2, 8000, c.info);
        // A blockAlign of 0 still gets 64 bytes of input, so the refusal comes from the
        // description and not from an empty stream.
        h.source->add(Step::timed(
            blocks(tag, channels, blockAlign ? blockAlign : 1, blockAlign ? blockAlign : 64, 3),
            0));
        h.startDecoder();
        Output out = h.read();
        // A format change may be announced before the first output; the verdict on the description
        // is in the read after it.
        if (out.status == INFO_FORMAT_CHANGED) out = h.read();
        EXPECT_EQ(c.status, out.status) << c.what;
        EXPECT_EQ(c.outputBytes, out.bytes.size()) << c.what;
        // After stop() the decoder may hold no source buffer, whether the description was refused
        // or decoded.
        h.decoder->stop();
        EXPECT_EQ(0, h.source->outstanding()) << c.what;
    }
}

// A last block cut short by the end of the stream gives the frames it
// holds, then the source's status; IMA keeps whole 4-byte groups only.
TEST(AdpcmDecoderTest, ShortLastBlockGivesTheFramesItHolds) {
    struct Case {
        const char* what;
        Bytes info;
        size_t blockAlign, tail, tailBytes;
    };
    // The tail sizes follow from the headers. IMA stereo: (100 - 8) / 8 = 11 whole groups, 11 * 8
    // + 1 = 89 frames. IMA mono: 7 bytes are a header and a partial group, so only the header's
    // frame remains. MS mono: (50 - 7) * 2 + 2 = 88 frames. MS stereo: one byte past the 14-byte
    // header adds one frame to the header's two.
    const Case cases[] = {
        {"IMA stereo", wavInfo(kIma, 2, 8000, 4, 512, 505), 512, 100, 4 * 89},
        {"IMA mono", wavInfo(kIma, 1, 8000, 4, 256, 505), 256, 7, 4 * 1},
        {"IMA stereo header only", wavInfo(kIma, 2, 8000, 4, 512, 505), 512, 8, 0},
        {"MS mono", wavInfo(kMs, 1, 8000, 4, 256, 500), 256, 50, 2 * 88},
        {"MS stereo", wavInfo(kMs, 2, 8000, 4, 512, 500), 512, 15, 4 * 3},
        {"MS shorter than the header", wavInfo(kMs, 2, 8000, 4, 512, 500), 512, 13, 0},
    };
    for (const Case& c : cases) {
        const uint16_t tag = c.info[0], channels = c.info[2];
        // IMA output is stereo, so a track that already says 2 channels leaves no format change to
        // read past, and the first read can be expected to be OK.
        DecoderHarness h = wavHarness(tag == kIma ? 2 : channels, 8000, c.info);
        h.source->add(
            Step::timed(blocks(tag, channels, c.blockAlign, c.blockAlign + c.tail, 4), 0));
        h.startDecoder();
        ASSERT_EQ(OK, h.read().status) << c.what;
        if (c.tailBytes) {
            Output tail = h.read();
            ASSERT_EQ(OK, tail.status) << c.what;
            EXPECT_EQ(c.tailBytes, tail.bytes.size()) << c.what;
        }
        EXPECT_EQ(ERROR_END_OF_STREAM, h.read().status) << c.what;
        // Asked a second time, to show that the end status stays.
        EXPECT_EQ(ERROR_END_OF_STREAM, h.read().status) << c.what;
    }
}

// A seek drops the held block and takes the time base from the buffer the
// source lands on; decoding carries on from there.
TEST(AdpcmDecoderTest, SeekInMsStreamDecodesTheLandingBlock) {
    const Bytes info = wavInfo(kMs, 1, 8000, 4, 256, 500);
    // Four blocks of 500 frames each. The landing point at byte 512 is the third block, 1000
    // frames or 125000 us into the stream at 8000 Hz.
    const Bytes stream = blocks(kMs, 1, 256, 256 * 4, 5);
    // A fresh decoder that sees only the stream from the third block on gives the samples the seek
    // has to reproduce.
    DecoderHarness plain = wavHarness(1, 8000, info);
    plain.source->add(Step::timed(Bytes(stream.begin() + 512, stream.end()), 0));
    plain.startDecoder();
    const Output expected = plain.read();
    ASSERT_EQ(OK, expected.status);

    DecoderHarness h = wavHarness(1, 8000, info);
    h.source->add(Step::timed(stream, 0));
    h.source->add(Step::timed(Bytes(stream.begin() + 512, stream.end()), 125000));
    // The seek asks for 120000 but lands on a buffer stamped 125000, so the output time shows
    // which of the two the decoder took.
    h.source->onSeek(120000, 1);
    h.startDecoder();
    ASSERT_EQ(OK, h.read().status);
    MediaSource::ReadOptions options;
    options.setSeekTo(120000);
    const Output out = h.read(&options);
    ASSERT_EQ(OK, out.status);
    EXPECT_EQ(125000, out.timeUs);
    EXPECT_EQ(expected.bytes, out.bytes);
}

#ifdef KZ_COUNT_ALLOCATIONS
TEST(AdpcmDecoderTest, SteadyStateReadsAllocateNothing) {
    const Bytes infos[] = {wavInfo(kIma, 2, 44100, 4, 1024, 1017),
                           wavInfo(kMs, 2, 44100, 4, 1024, 1012)};
    for (const Bytes& info : infos) {
        DecoderHarness h = wavHarness(2, 44100, info);
        // Buffers that do not line up with blocks, so chunks are gathered too.
        for (int i = 0; i < 40; ++i) {
            h.source->add(Step::timed(blocks(info[0], 2, 1024, 1500, i), i * 10000));
        }
        h.startDecoder();
        // The first reads may still set up buffers and fill the source's pool; only the 20 reads
        // after them are counted.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(OK, h.read().status);
        EXPECT_EQ(0u, allocationsOfReads(h.decoder, 20)) << "format " << int(info[0]);
    }
}
#endif

}  // namespace
