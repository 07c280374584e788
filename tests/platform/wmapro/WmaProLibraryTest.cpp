// The WMA Pro library through its four entry points, and its header
// parsing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EndToEnd.h"
#include "WmaProHeader.h"
#include "wmapro/KzWmaPro.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Writes the low 16 bits of v with the low byte first, so 0x0162 is stored as 62 01. Higher bits
// are dropped, and b must already hold at + 2 bytes, since nothing here grows it.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The low half goes first, which makes the whole value little-endian: 44100 is 0xAC44 and is
// stored as 44 AC 00 00.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Header bytes for a WMA Pro stream with the given channel mask: 16-bit
// samples, 2048-sample frames and up to 16 subframes.
std::vector<uint8_t> headerBytes(uint16_t channels, uint32_t channelMask, uint16_t blockAlign,
                                 uint16_t formatTag = 0x0162) {
    // 18 fixed bytes and 18 codec bytes. Fields not written below stay zero.
    std::vector<uint8_t> h(36, 0);
    put16(h, 0, formatTag);
    put16(h, 2, channels);
    put32(h, 4, 44100);
    put32(h, 8, 16000);
    put16(h, 12, blockAlign);
    put16(h, 14, 16);
    // The count of codec bytes that follow, which has to agree with the size above: 36 - 18 = 18.
    // The codec bytes begin at offset 18, so the mask at 20 is their offset 2 and the flags at 32
    // their offset 14.
    put16(h, 16, 18);
    put16(h, 18, 16);           // bits per sample
    put32(h, 20, channelMask);  // channel mask
    put16(h, 32, 0x00E0);       // decode flags
    return h;
}

TEST(WmaProHeaderTest, ReadsTheFieldsAndRefusesShortBytes) {
    const std::vector<uint8_t> h = headerBytes(6, 0x3F, 4096);
    tWmaProHeader header;
    ASSERT_TRUE(WmaProParseHeader(h.data(), 36, &header));
    EXPECT_EQ(0x0162, header.formatTag);
    EXPECT_EQ(6, header.channels);
    EXPECT_EQ(44100u, header.sampleRate);
    EXPECT_EQ(16000u, header.avgBytesPerSec);
    EXPECT_EQ(4096, header.blockAlign);
    EXPECT_EQ(16, header.bitsPerSample);
    EXPECT_EQ(18, header.codecBytesLength);
    // The parsed header points into the caller's bytes rather than holding a copy, so it can be
    // used only as long as they live.
    EXPECT_EQ(h.data() + 18, header.codecBytes);

    std::vector<uint8_t> longer = h;
    longer.resize(50, 0xEE);  // bytes past the codec bytes are ignored
    EXPECT_TRUE(WmaProParseHeader(longer.data(), 50, &header));
    EXPECT_EQ(18, header.codecBytesLength);
    EXPECT_FALSE(WmaProParseHeader(h.data(), 35, &header));  // codec bytes cut
    EXPECT_FALSE(WmaProParseHeader(h.data(), 17, &header));  // fixed part cut
    EXPECT_FALSE(WmaProParseHeader(nullptr, 36, &header));
}

TEST(WmaProLibraryTest, UnusableHeadersGiveNoHandle) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t length;
    };
    const std::vector<uint8_t> good = headerBytes(2, 3, 2048);
    const Case cases[] = {
        {"too short", good, 17},
        {"codec bytes cut", good, 30},
        {"not WMA Pro", headerBytes(2, 3, 2048, 0x0161), 36},
        {"no block alignment", headerBytes(2, 3, 0), 36},
        {"no channels", headerBytes(0, 0, 2048), 36},
        {"negative length", good, -1},
    };
    for (const Case& c : cases) {
        // The handle starts as a non-null pointer (its own address) and used as 99, so the checks
        // below pass only if a refused InitWmaPro resets both.
        WmaProHandle handle = &handle;
        int32_t used = 99;
        EXPECT_NE(kWmaProOk, InitWmaPro(c.bytes.data(), c.length, &used, &handle)) << c.name;
        EXPECT_EQ(nullptr, handle) << c.name;
        EXPECT_EQ(0, used) << c.name;
    }
}

TEST(WmaProLibraryTest, NullHandlesAndArgumentsAreAnswered) {
    int16_t pcm[4];
    // Both counts start at 5, so the zeros expected below show that the call writes them even when
    // it has no handle.
    int32_t bytes = 5;
    int32_t channels = 5;
    const uint8_t payload[4] = {};
    EXPECT_EQ(kWmaProNoHandle, DecodeWmaPro(payload, 4, pcm, &bytes, &channels, nullptr));
    EXPECT_EQ(0, bytes);
    EXPECT_EQ(0, channels);
    EXPECT_EQ(kWmaProNoHandle, SetAudioStreamNo(1, nullptr));
    EXPECT_EQ(kWmaProNoHandle, EndWmaPro(nullptr));
    EXPECT_EQ(kWmaProBadArgument, InitWmaPro(payload, 4, nullptr, nullptr));
}

// Packets that are not WMA Pro bit streams decode to nothing or to
// something, but always inside the destination and in whole frames.
TEST(WmaProLibraryTest, NoiseDecodesSafelyAndWideStreamsComeOutStereo) {
    // Mono stays mono, while the six and eight channel streams are expected as two channels.
    const struct {
        uint16_t channels;
        uint32_t mask;
        int32_t expectedChannels;
    } streams[] = {{1, 0x4, 1}, {2, 0x3, 2}, {6, 0x3F, 2}, {8, 0x63F, 2}};
    // The codec's complaints about the noise are expected.
    const int level = av_log_get_level();
    // The log level is global to libavutil, so the old one is kept and put back after the loop.
    av_log_set_level(AV_LOG_QUIET);
    // The capacity is in bytes and a sample takes two, hence the half.
    std::vector<int16_t> pcm(kWmaProPcmCapacity / 2);
    for (const auto& s : streams) {
        const std::vector<uint8_t> h = headerBytes(s.channels, s.mask, 1024);
        WmaProHandle handle = nullptr;
        int32_t used = 0;
        ASSERT_EQ(kWmaProOk, InitWmaPro(h.data(), 36, &used, &handle)) << s.channels;
        EXPECT_EQ(36, used);
        EXPECT_EQ(kWmaProOk, SetAudioStreamNo(1, handle));
        EXPECT_EQ(kWmaProBadArgument, SetAudioStreamNo(128, handle));

        // The seed is fixed and set anew for each stream, so every run feeds the same noise. Bytes
        // are taken from bit 16 up because the low bits of such a generator repeat after short
        // periods.
        uint32_t seed = 12345;
        // 1024 is the block alignment given to headerBytes above, so the last 100 bytes do not
        // fill a packet.
        std::vector<uint8_t> payload(1024 * 8 + 100);  // eight packets and a rest
        for (int round = 0; round < 20; ++round) {
            for (uint8_t& b : payload) {
                seed = seed * 1103515245 + 12345;
                b = static_cast<uint8_t>(seed >> 16);
            }
            // Starting at -1 makes an output the call leaves unwritten fail the checks below.
            int32_t bytes = -1;
            int32_t channels = -1;
            EXPECT_EQ(kWmaProOk, DecodeWmaPro(payload.data(), static_cast<int32_t>(payload.size()),
                                              pcm.data(), &bytes, &channels, handle));
            EXPECT_EQ(s.expectedChannels, channels);
            EXPECT_GE(bytes, 0);
            EXPECT_LE(bytes, kWmaProPcmCapacity);
            // A frame is one 16-bit sample per channel: 2 bytes for mono, 4 for stereo.
            EXPECT_EQ(0, bytes % (channels * 2));
        }
        int32_t bytes = -1;
        int32_t channels = -1;
        // A call with no payload succeeds and gives no PCM.
        EXPECT_EQ(kWmaProOk, DecodeWmaPro(nullptr, 0, pcm.data(), &bytes, &channels, handle));
        EXPECT_EQ(0, bytes);
        EXPECT_EQ(kWmaProOk, EndWmaPro(handle));
    }
    av_log_set_level(level);
}

// A corpus stream's library header and payloads, demultiplexed here.
struct DemuxedStream {
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> payloads;
};

// Rebuilds the header from libavformat's codec parameters, in the layout headerBytes uses, and
// gathers the packets of the chosen audio stream in file order. Payloads are appended, so *stream
// should come in empty. Returns false when the file does not open or has no usable audio stream.
bool demux(const std::string& path, DemuxedStream* stream) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return false;
    // A failed probe and a missing audio stream both leave a negative index, so either way control
    // reaches the close below.
    const int index = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                          : -1;
    if (index >= 0) {
        const AVCodecParameters* par = format->streams[index]->codecpar;
        std::vector<uint8_t>& header = stream->header;
        header.assign(18 + par->extradata_size, 0);
        put16(header, 0, par->codec_tag);
        put16(header, 2, par->ch_layout.nb_channels);
        put32(header, 4, par->sample_rate);
        // libavformat gives bits per second and the header holds bytes per second: 128000 becomes
        // 16000.
        put32(header, 8, static_cast<uint32_t>(par->bit_rate / 8));
        put16(header, 12, par->block_align);
        put16(header, 14, par->bits_per_coded_sample);
        put16(header, 16, par->extradata_size);
        std::copy(par->extradata, par->extradata + par->extradata_size, header.begin() + 18);
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index) {
                // The bytes are copied because the unref below gives up the packet's data. Packets
                // of other streams are skipped but still need that unref before the next read.
                stream->payloads.emplace_back(packet->data, packet->data + packet->size);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return index >= 0;
}

// Decodes payloads [first, end) of `stream` through `handle`, appending
// the PCM to *decoded.
void decodePayloads(const DemuxedStream& stream, size_t first, size_t end, WmaProHandle handle,
                    std::vector<int16_t>* decoded) {
    std::vector<int16_t> pcm(kWmaProPcmCapacity / 2);
    // An end past the last payload is cut to what the stream has.
    for (size_t i = first; i < end && i < stream.payloads.size(); ++i) {
        int32_t bytes = 0;
        int32_t channels = 0;
        DecodeWmaPro(stream.payloads[i].data(), static_cast<int32_t>(stream.payloads[i].size()),
                     pcm.data(), &bytes, &channels, handle);
        // Two channels must be reported for every payload, even one that yields no audio and so
        // appends nothing.
        EXPECT_EQ(2, channels);
        decoded->insert(decoded->end(), pcm.begin(), pcm.begin() + bytes / 2);
    }
}

// The caller owns the handle and must pass it to EndWmaPro. A failed init is recorded as a test
// failure, but the function still returns.
WmaProHandle openHandle(const DemuxedStream& stream) {
    WmaProHandle handle = nullptr;
    int32_t used = 0;
    EXPECT_EQ(kWmaProOk, InitWmaPro(stream.header.data(),
                                    static_cast<int32_t>(stream.header.size()), &used, &handle));
    return handle;
}

// The corpus stream, decoded payload by payload, against an independent
// decode of the whole file.
TEST(WmaProLibraryCorpusTest, StereoStreamMatchesAnIndependentDecode) {
    KZ_SKIP_WITHOUT_CORPUS("wma-pro");
    KZ_SKIP_WITHOUT_TOOL("ffmpeg");
    const std::string path = kztest::corpusPath("wma-pro/silence-2.wma");
    DemuxedStream stream;
    ASSERT_TRUE(demux(path, &stream));
    WmaProHandle handle = openHandle(stream);
    std::vector<int16_t> decoded;
    decodePayloads(stream, 0, stream.payloads.size(), handle, &decoded);
    EndWmaPro(handle);

    std::vector<int16_t> reference;
    std::string error;
    ASSERT_TRUE(kztest::ffmpegDecode(path, {}, &reference, &error)) << error;
    const kztest::SampleComparison c = kztest::compareSamples(reference, decoded);
    // The samples are compared only over the common length, so missing or extra audio at the end
    // shows up in the counts alone. The check after it allows each sample to be off by one step.
    EXPECT_EQ(c.expectedCount, c.actualCount) << kztest::describe(c);
    EXPECT_LE(c.maxAbsDiff, 1) << kztest::describe(c);
}

// The library is never told of a seek: a payload that does not follow the
// last one, after audio has come out, decodes as a start at that payload,
// not over the overlap of the audio before the jump. The stream has one
// packet a payload, so these jumps ahead and back cover several sequence
// numbers but the expected one.
TEST(WmaProLibraryCorpusTest, AJumpDecodesAsAStartAtThePayloadJumpedTo) {
    KZ_SKIP_WITHOUT_CORPUS("wma-pro");
    DemuxedStream stream;
    ASSERT_TRUE(demux(kztest::corpusPath("wma-pro/bbb-wmapro10-44k-5.1-16bit.wma"), &stream));
    // The furthest jump goes to payload 17 and decodes three, 17 to 19, which takes 20 payloads.
    ASSERT_GE(stream.payloads.size(), 20u);
    // Pairs of payloads played and payload jumped to. After playing 4 (0 to 3) the next in order
    // would be 4, so {4, 5} skips just one, and {12, 2} goes back into audio already played.
    const std::pair<size_t, size_t> jumps[] = {{4, 5}, {4, 10}, {4, 17}, {12, 2}};
    for (const auto& [played, target] : jumps) {
        SCOPED_TRACE("from payload " + std::to_string(played) + " to " + std::to_string(target));
        WmaProHandle playing = openHandle(stream);
        std::vector<int16_t> before;
        decodePayloads(stream, 0, played, playing, &before);
        // Without audio before the jump the handle would still be at its start, and the case would
        // not test a jump.
        ASSERT_FALSE(before.empty());
        std::vector<int16_t> afterJump;
        decodePayloads(stream, target, target + 3, playing, &afterJump);
        EndWmaPro(playing);

        // A new handle that has seen nothing before the target gives the expected result: the
        // playing handle must match it in length and, within one step, in every sample.
        WmaProHandle fresh = openHandle(stream);
        std::vector<int16_t> fromThere;
        decodePayloads(stream, target, target + 3, fresh, &fromThere);
        EndWmaPro(fresh);
        const kztest::SampleComparison c = kztest::compareSamples(fromThere, afterJump);
        EXPECT_EQ(c.expectedCount, c.actualCount) << kztest::describe(c);
        EXPECT_LE(c.maxAbsDiff, 1) << kztest::describe(c);
    }
}

}  // namespace
