/*
 * Checks the engine's frame entry one call at a time: the PCM layout, the bytes it reports as
 * used, the stream facts it writes to the caller's record, and its behaviour on damaged, empty or
 * unsupported input. Several tests run two engines on the same units and compare their PCM.
 * Decoding depends on the units that came before, so both engines must be fed the same history
 * before their output can be expected to match.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AllocationCounter.h"
#include "EngineUnderTest.h"
#include "TestStreams.h"

namespace aactest {
namespace {

const EncodedStream kStereo44100 = {"stereo44100", 44100, "stereo", ""};
const EncodedStream kMono44100 = {"mono44100", 44100, "mono", ""};
const EncodedStream kStereo22050 = {"stereo22050", 22050, "stereo", ""};
const EncodedStream kFiveOne48000 = {"fiveone48000", 48000, "5.1", ""};

// Decodes a single unit on a fresh engine, so the result carries no history from earlier units.
// ResetClearsTheHistoryAndKeepsTheConfiguration uses it as the picture of a cleared stream.
std::vector<int16_t> decodeOne(const AacTrack& track, size_t index) {
    EngineUnderTest engine;
    EXPECT_EQ(engine.configure(track.config), 0);
    EXPECT_EQ(engine.decode(track.units[index]), 0);
    return engine.pcm();
}

TEST(Frame, MonoFrameIsDuplicatedIntoBothChannels) {
    const AacTrack track = loadEncoded(kMono44100);
    ASSERT_GT(track.units.size(), 20u);
    EngineUnderTest engine;
    ASSERT_EQ(engine.configure(track.config), 0);
    // Guards against an empty pass: silent output would also have equal channels.
    bool heardSomething = false;
    for (size_t i = 0; i < 20; ++i) {
        ASSERT_EQ(engine.decode(track.units[i]), 0);
        const std::vector<int16_t> pcm = engine.pcm();
        // 1024 pairs of two samples, which also shows that upsamplingFactor is 1 for this stream.
        ASSERT_EQ(pcm.size(), 2048u);
        for (size_t s = 0; s < pcm.size(); s += 2) {
            ASSERT_EQ(pcm[s], pcm[s + 1]) << "frame " << i << " pair " << s / 2;
            heardSomething = heardSomething || pcm[s] != 0;
        }
    }
    EXPECT_TRUE(heardSomething);
    EXPECT_EQ(engine.ext.streamChannels, 1);
    EXPECT_EQ(engine.ext.outputSampleRate, 44100);
    EXPECT_EQ(engine.ext.extendedObjectType, 2);
    EXPECT_GT(engine.ext.bitRate, 0);
}

// The decoder source hands the engine the rest of a buffer that holds
// several access units and advances by inputUsedBytes after each call.
TEST(Frame, SeveralUnitsInOneBufferAreDecodedOneByOne) {
    const AacTrack track = loadEncoded(kStereo44100);
    ASSERT_GT(track.units.size(), 12u);
    std::vector<uint8_t> buffer;
    // Units 8, 9 and 10 share one buffer without any framing between them, so the engine has to
    // find each end from the bitstream itself.
    for (size_t i = 8; i < 11; ++i) {
        buffer.insert(buffer.end(), track.units[i].begin(), track.units[i].end());
    }
    EngineUnderTest separate;
    EngineUnderTest together;
    ASSERT_EQ(separate.configure(track.config), 0);
    ASSERT_EQ(together.configure(track.config), 0);
    // Both engines take the first eight units separately, which gives them the same history before
    // the shared buffer starts.
    for (size_t i = 0; i < 8; ++i) {
        ASSERT_EQ(separate.decode(track.units[i]), 0);
        ASSERT_EQ(together.decode(track.units[i]), 0);
    }
    int32_t offset = 0;
    for (size_t i = 8; i < 11; ++i) {
        ASSERT_EQ(separate.decode(track.units[i]), 0);
        ASSERT_EQ(together.decode(buffer.data(), static_cast<int32_t>(buffer.size()), offset), 0);
        // The next offset rests on this count. With units of 300, 310 and 290 bytes the calls
        // start at 0, 300 and 610 and end at 900, the size of the buffer.
        EXPECT_EQ(together.ext.inputUsedBytes, static_cast<int32_t>(track.units[i].size()))
            << "unit " << i;
        EXPECT_EQ(together.pcm(), separate.pcm()) << "unit " << i;
        offset += together.ext.inputUsedBytes;
    }
    EXPECT_EQ(offset, static_cast<int32_t>(buffer.size()));
    // The stream goes on seamlessly after the shared buffer.
    ASSERT_EQ(separate.decode(track.units[11]), 0);
    ASSERT_EQ(together.decode(track.units[11]), 0);
    EXPECT_EQ(together.pcm(), separate.pcm());
}

TEST(Frame, ALeftoverAfterTheLastUnitIsConsumedWithIt) {
    const AacTrack track = loadEncoded(kStereo44100);
    std::vector<uint8_t> buffer = track.units[3];
    const size_t unitSize = buffer.size();
    // Three zero bytes are too few to be another unit. The engine may count them as used or leave
    // them, so the checks accept anything from the unit's size to the buffer's size.
    buffer.insert(buffer.end(), {0x00, 0x00, 0x00});
    EngineUnderTest engine;
    ASSERT_EQ(engine.configure(track.config), 0);
    ASSERT_EQ(engine.decode(buffer), 0);
    EXPECT_GE(engine.ext.inputUsedBytes, static_cast<int32_t>(unitSize));
    EXPECT_LE(engine.ext.inputUsedBytes, static_cast<int32_t>(buffer.size()));
}

TEST(Frame, DamagedUnitFailsAndTheNextOneDecodes) {
    const AacTrack track = loadEncoded(kStereo44100);
    EngineUnderTest engine;
    ASSERT_EQ(engine.configure(track.config), 0);
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(engine.decode(track.units[i]), 0);
    }
    // The first third of unit 10, so the data breaks off inside the frame. Ten good units come
    // before it, which makes this a failure in a running stream and not at its start.
    const std::vector<uint8_t> damaged(track.units[10].begin(),
                                       track.units[10].begin() + track.units[10].size() / 3);
    EXPECT_NE(engine.decode(damaged), 0);
    // Even a failed call must not claim more bytes than it was given, since a caller advances by
    // this count.
    EXPECT_LE(engine.ext.inputUsedBytes, static_cast<int32_t>(damaged.size()));
    // No reset or new configuration comes in between: the engine has to recover by itself.
    ASSERT_EQ(engine.decode(track.units[11]), 0);
    EXPECT_EQ(engine.pcm().size(), 2048u);
    EXPECT_TRUE(engine.guardIntact());
}

TEST(Frame, ResetClearsTheHistoryAndKeepsTheConfiguration) {
    const AacTrack track = loadEncoded(kStereo44100);
    EngineUnderTest engine;
    ASSERT_EQ(engine.configure(track.config), 0);
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(engine.decode(track.units[i]), 0);
    }
    // Unit 19 decoded behind its 19 predecessors. It must differ from the result after reset;
    // otherwise equality with a fresh engine would not prove that the history was cleared.
    const std::vector<int16_t> continued = [&] {
        EngineUnderTest other;
        other.configure(track.config);
        for (size_t i = 0; i < 20; ++i) {
            other.decode(track.units[i]);
        }
        return other.pcm();
    }();
    PVMP4AudioDecoderResetBuffer(engine.state);
    // Zeroed by hand so that the check at the end can tell a value written by the next decode from
    // one left over from before.
    engine.ext.outputSampleRate = 0;
    // Decodes without a second configure call, which works only if the reset kept the
    // configuration.
    ASSERT_EQ(engine.decode(track.units[19]), 0);
    EXPECT_EQ(engine.pcm(), decodeOne(track, 19));
    EXPECT_NE(engine.pcm(), continued);
    EXPECT_EQ(engine.ext.outputSampleRate, 44100) << "the first frame after reset rewrites it";
}

TEST(Frame, ImplicitSbrAssumedWronglyFallsBackToTheCoreRate) {
    const AacTrack track = loadEncoded(kStereo22050);
    EngineUnderTest engine;
    // AAC LC, 22050 Hz, stereo, with no word on SBR (the encoder's own
    // configuration says explicitly that there is none).
    ASSERT_EQ(engine.configure({0x13, 0x90}), 0);
    EXPECT_EQ(engine.ext.outputSampleRate, 44100);
    EXPECT_EQ(engine.ext.upsamplingFactor, 2);
    // The first unit holds no SBR data, so this call takes the assumption back: the rate and
    // factor drop to the core's and aacPlusEnabled is cleared in the caller's record.
    ASSERT_EQ(engine.decode(track.units[0]), 0);
    EXPECT_EQ(engine.ext.outputSampleRate, 22050);
    EXPECT_EQ(engine.ext.upsamplingFactor, 1);
    EXPECT_FALSE(engine.ext.aacPlusEnabled);
    EXPECT_EQ(engine.ext.extendedObjectType, 2);
    EXPECT_EQ(engine.ext.audioObjectType, 2);
    EXPECT_EQ(engine.ext.streamChannels, 2);
}

TEST(Frame, LfeGivenToTheTwoChannelEntryIsRefused) {
    const AacTrack track = loadEncoded(kFiveOne48000);
    EngineUnderTest engine;
    ASSERT_EQ(engine.configure(track.config), 0);
    ASSERT_TRUE(engine.ext.multichannelStream);
    // Fills the record by hand because decode() would pick the six-channel entry for this stream.
    // inputUsedBits is still 0 from configure.
    engine.ext.inputBuffer = track.units[0].data();
    engine.ext.inputLength = static_cast<int32_t>(track.units[0].size());
    engine.ext.inputUsedBytes = 0;
    engine.ext.outputBuffer = nullptr;  // must not be written
    EXPECT_EQ(PVMP4AudioDecodeFrame(&engine.ext, engine.state), AAC_ENGINE_UNSUPPORTED_ELEMENT);
}

TEST(Frame, EmptyInputRunsPastTheEnd) {
    const AacTrack track = loadEncoded(kStereo44100);
    EngineUnderTest engine;
    ASSERT_EQ(engine.configure(track.config), 0);
    // The pointer is valid and only the length is 0, so the result depends on the length alone.
    EXPECT_EQ(engine.decode(track.units[0].data(), 0), AAC_ENGINE_INCOMPLETE);
}

#ifdef KZ_COUNT_ALLOCATIONS
// The engine's own code allocates nothing per frame: the codec takes a
// reference to the engine's reused unit buffer instead of copying each unit
// (three allocations more), and what libavcodec allocates for that reference
// and its frame buffers (six with Debian's libavcodec) is bounded here so
// that a per-frame copy, buffer or context in the engine shows.
TEST(Frame, SteadyStateAllocationsStayWithTheCodecsOwn) {
    const AacTrack track = loadEncoded(kStereo44100);
    EngineUnderTest engine;
    ASSERT_EQ(engine.configure(track.config), 0);
    // Warm-up: allocations made only for the first frames, such as growing reused buffers, stay
    // out of the count.
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(engine.decode(track.units[i]), 0);
    }
    const size_t frames = 100;
    ASSERT_GT(track.units.size(), 10 + frames);
    kztest::startCountingAllocations();
    for (size_t i = 10; i < 10 + frames; ++i) {
        // Only decode runs while counting. A call to pcm() here would add an allocation of its
        // own, as it returns a new vector.
        engine.decode(track.units[i]);
    }
    const uint64_t allocations = kztest::stopCountingAllocations();
    std::printf("libavcodec allocations per frame: %.2f\n",
                static_cast<double>(allocations) / frames);
    // The limit applies to the total, 600 for 100 frames, so a frame with seven allocations passes
    // if another makes up for it.
    EXPECT_LE(allocations, 6 * frames);
}
#endif

}  // namespace
}  // namespace aactest
