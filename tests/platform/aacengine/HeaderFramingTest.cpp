// The frame entry on a stream that was never configured: it configures
// itself from an ADIF header or from ADTS framing, then decodes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BitString.h"
#include "EngineUnderTest.h"
#include "TestStreams.h"

namespace aactest {
namespace {

typedef std::vector<uint8_t> Bytes;

const EncodedStream kStereo44100 = {"stereo44100", 44100, "stereo", ""};
const int kSamplingIndex44100 = 4;
const size_t kUnits = 12;

void put(std::string* bits, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits->push_back(((value >> i) & 1u) ? '1' : '0');
}

// A 7-byte ADTS header (no CRC) for a frame holding `rawBytes` of one raw data block.
Bytes adtsHeader(size_t rawBytes, uint32_t profile = 1, uint32_t channelConfiguration = 2) {
    std::string bits;
    put(&bits, 0xFFF, 12);
    put(&bits, 0, 1);  // ID
    put(&bits, 0, 2);  // layer
    put(&bits, 1, 1);  // protection absent
    put(&bits, profile, 2);
    put(&bits, kSamplingIndex44100, 4);
    put(&bits, 0, 1);
    put(&bits, channelConfiguration, 3);
    put(&bits, 0, 4);
    put(&bits, static_cast<uint32_t>(rawBytes + 7), 13);
    put(&bits, 0x7FF, 11);
    put(&bits, 0, 2);  // one raw data block
    return bitsToBytes(bits);
}

Bytes adtsFrame(const Bytes& unit) {
    Bytes frame = adtsHeader(unit.size());
    frame.insert(frame.end(), unit.begin(), unit.end());
    return frame;
}

// An ADIF header of a constant-rate stream whose program_config_element
// places one channel pair and carries a comment, so that its byte alignment
// falls elsewhere than it would inside an AudioSpecificConfig.
Bytes adifHeader() {
    std::string bits;
    for (char c : std::string("ADIF")) put(&bits, static_cast<uint8_t>(c), 8);
    put(&bits, 0, 1);  // no copyright id
    put(&bits, 0, 2);  // original_copy, home
    put(&bits, 0, 1);  // constant rate: buffer fullness follows
    put(&bits, 128000, 23);
    put(&bits, 0, 4);   // one program_config_element
    put(&bits, 0, 20);  // adif_buffer_fullness
    put(&bits, 0, 4);   // element_instance_tag
    put(&bits, 1, 2);   // object type: LC
    put(&bits, kSamplingIndex44100, 4);
    put(&bits, 1, 4);  // front elements
    put(&bits, 0, 4 + 4 + 2 + 3 + 4);
    put(&bits, 0, 3);  // no mixdowns
    put(&bits, 1, 1);  // the front element is a channel pair
    put(&bits, 0, 4);
    while (bits.size() % 8 != 0) bits.push_back('0');
    put(&bits, 3, 8);
    for (char c : std::string("kz.")) put(&bits, static_cast<uint8_t>(c), 8);
    while (bits.size() % 8 != 0) bits.push_back('0');
    return bitsToBytes(bits);
}

// PCM of the first units as a stream configured from its AudioSpecificConfig gives it.
std::vector<std::vector<int16_t>> referenceFrames(const AacTrack& track) {
    EngineUnderTest engine;
    EXPECT_EQ(0, engine.configure(track.config));
    std::vector<std::vector<int16_t>> frames;
    for (size_t i = 0; i < kUnits; ++i) {
        EXPECT_EQ(0, engine.decode(track.units[i]));
        frames.push_back(engine.pcm());
    }
    return frames;
}

// Decodes `buffer` from `offset` call by call, as the decoder source walks
// a buffer of several units.
std::vector<std::vector<int16_t>> decodeBuffer(EngineUnderTest* engine, const Bytes& buffer,
                                               int32_t offset) {
    std::vector<std::vector<int16_t>> frames;
    const int32_t length = static_cast<int32_t>(buffer.size());
    while (offset < length) {
        const int32_t status = engine->decode(buffer.data(), length, offset);
        EXPECT_EQ(0, status) << "at byte " << offset;
        if (status != 0) break;
        frames.push_back(engine->pcm());
        offset += engine->ext.inputUsedBytes;
    }
    return frames;
}

TEST(HeaderFraming, AdtsFramesConfigureTheStreamAndDecodeFrameByFrame) {
    const AacTrack track = loadEncoded(kStereo44100);
    ASSERT_GT(track.units.size(), kUnits);
    const std::vector<std::vector<int16_t>> reference = referenceFrames(track);

    // One buffer of frames behind bytes that hold no frame: the engine
    // finds the first frame and keeps each unit within its frame.
    EngineUnderTest together;
    Bytes buffer = {0x00, 0x12, 0xFF, 0x00, 0x34};
    for (size_t i = 0; i < kUnits; ++i) {
        const Bytes frame = adtsFrame(track.units[i]);
        buffer.insert(buffer.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(reference, decodeBuffer(&together, buffer, 0));
    EXPECT_EQ(44100, together.ext.outputSampleRate);
    EXPECT_EQ(2, together.ext.streamChannels);
    EXPECT_EQ(1, together.ext.upsamplingFactor);

    // A buffer per frame, as a demultiplexer of ADTS files hands them out.
    EngineUnderTest separate;
    for (size_t i = 0; i < kUnits; ++i) {
        const Bytes frame = adtsFrame(track.units[i]);
        ASSERT_EQ(0, separate.decode(frame)) << i;
        EXPECT_EQ(static_cast<int32_t>(frame.size()), separate.ext.inputUsedBytes) << i;
        EXPECT_EQ(reference[i], separate.pcm()) << i;
    }
}

TEST(HeaderFraming, AdifHeaderConfiguresTheStreamForTheRawBlocksBehindIt) {
    const AacTrack track = loadEncoded(kStereo44100);
    ASSERT_GT(track.units.size(), kUnits);
    const std::vector<std::vector<int16_t>> reference = referenceFrames(track);
    Bytes buffer = adifHeader();
    ASSERT_EQ(20u, buffer.size());
    for (size_t i = 0; i < kUnits; ++i) {
        buffer.insert(buffer.end(), track.units[i].begin(), track.units[i].end());
    }
    EngineUnderTest engine;
    EXPECT_EQ(reference, decodeBuffer(&engine, buffer, 0));
    EXPECT_EQ(44100, engine.ext.outputSampleRate);
    EXPECT_EQ(2, engine.ext.streamChannels);
}

TEST(HeaderFraming, BuffersWithoutAUsableHeaderDecodeNothing) {
    const AacTrack track = loadEncoded(kStereo44100);
    ASSERT_GT(track.units.size(), 1u);
    Bytes mainProfile = adtsHeader(track.units[0].size(), 0);
    mainProfile.insert(mainProfile.end(), track.units[0].begin(), track.units[0].end());
    Bytes noChannelConfiguration = adtsHeader(track.units[0].size(), 1, 0);
    noChannelConfiguration.insert(noChannelConfiguration.end(), track.units[0].begin(),
                                  track.units[0].end());
    const Bytes adif = adifHeader();
    struct Case {
        const char* name;
        Bytes buffer;
        int32_t status;
    };
    const Case cases[] = {
        {"a raw unit", track.units[1], AAC_ENGINE_RESYNC},
        {"an ADIF header cut short", Bytes(adif.begin(), adif.begin() + 12), AAC_ENGINE_RESYNC},
        {"ADTS of AAC Main", mainProfile, AAC_ENGINE_INVALID},
        {"ADTS without a channel configuration", noChannelConfiguration, AAC_ENGINE_INVALID},
    };
    for (const Case& c : cases) {
        EngineUnderTest engine;
        EXPECT_EQ(c.status, engine.decode(c.buffer)) << c.name;
        EXPECT_EQ(0, engine.ext.inputUsedBytes) << c.name;
        EXPECT_EQ(0, engine.ext.outputSampleRate) << c.name;
        // Still not configured: a proper frame configures it afterwards.
        EXPECT_EQ(0, engine.decode(adtsFrame(track.units[0]))) << c.name;
    }
}

// Header look-ups on damaged bytes stay within the buffer and never stall:
// every call either decodes, moves on, or reports that nothing is there.
TEST(HeaderFraming, DamagedHeadersStayWithinTheBuffer) {
    const AacTrack track = loadEncoded(kStereo44100);
    ASSERT_GT(track.units.size(), 1u);
    const Bytes adif = adifHeader();
    const Bytes adts = adtsFrame(track.units[0]);
    std::mt19937 random(5);
    for (int round = 0; round < 600; ++round) {
        Bytes buffer = round % 2 == 0 ? adif : adts;
        buffer.resize(random() % (buffer.size() + 40));
        for (size_t k = 0; k < buffer.size(); ++k) {
            if (random() % 8 == 0) buffer[k] = static_cast<uint8_t>(random());
        }
        buffer.insert(buffer.end(), adts.begin(), adts.end());  // a frame to find behind
        EngineUnderTest engine;
        const int32_t length = static_cast<int32_t>(buffer.size());
        int32_t offset = 0;
        for (int call = 0; call < 64 && offset < length; ++call) {
            engine.decode(buffer.data(), length, offset);
            ASSERT_GE(engine.ext.inputUsedBytes, 0) << round;
            ASSERT_LE(engine.ext.inputUsedBytes, length - offset) << round;
            ASSERT_TRUE(engine.guardIntact()) << round;
            if (engine.ext.inputUsedBytes == 0) break;  // nothing found, or nothing taken
            offset += engine.ext.inputUsedBytes;
        }
    }
}

}  // namespace
}  // namespace aactest
