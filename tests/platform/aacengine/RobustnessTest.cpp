/*
 * Feeds the decoder input that need not be valid and checks that it answers with a status, a
 * used-byte count within the input and an intact guard around its output. One test walks all
 * 16-bit configurations, each on a new engine; the other alternates damaged and good units in one
 * engine per stream. Both seed their generators with constants, so a failing run can be repeated.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "EngineUnderTest.h"
#include "TestStreams.h"

namespace aactest {
namespace {

// Every two-byte configuration: refused or accepted by the rules, never a
// read past the two bytes (the sanitizer builds watch), and an accepted one
// opens a codec that survives a unit of noise.
TEST(Robustness, EveryTwoByteConfiguration) {
    std::mt19937 random(7);
    std::vector<uint8_t> noise(300);
    for (uint32_t value = 0; value < 0x10000; ++value) {
        // The fields follow the AudioSpecificConfig bit order: 5 bits of object type, 4 of
        // sampling index, 4 of channels, 3 left over. 0x1210 splits into 2, 4, 2 and 0, which
        // counts as plain.
        const uint32_t objectType = value >> 11;
        const uint32_t samplingIndex = (value >> 7) & 15;
        const uint32_t channels = (value >> 3) & 15;
        const uint32_t gaBits = value & 7;
        const bool refused =
            (objectType != 2 && objectType != 4) || samplingIndex >= 12 || (gaBits & 4) != 0;
        // A value that is neither refused nor plain, such as one with channels 0, has no expected
        // status.
        const bool plain = !refused && gaBits == 0 && channels >= 1 && channels <= 7;

        EngineUnderTest engine;
        const std::vector<uint8_t> config = {static_cast<uint8_t>(value >> 8),
                                             static_cast<uint8_t>(value)};
        const int32_t status = engine.configure(config);
        EXPECT_LE(engine.ext.inputUsedBytes, 2);
        if (refused) {
            EXPECT_NE(status, 0) << std::hex << value;
        }
        if (plain) {
            EXPECT_EQ(status, 0) << std::hex << value;
            EXPECT_EQ(engine.ext.multichannelStream, channels >= 3) << std::hex << value;
        }
        // 61 is odd, so the low bits vary over the sample; a power of two would hold them at zero.
        if (status == 0 && value % 61 == 0) {
            for (uint8_t& byte : noise) {
                byte = static_cast<uint8_t>(random());
            }
            engine.decode(noise);
            EXPECT_LE(engine.ext.inputUsedBytes, static_cast<int32_t>(noise.size()));
            EXPECT_TRUE(engine.guardIntact()) << std::hex << value;
        }
    }
}

// Damaged units of every kind between good ones: statuses only, never a
// write past the output frame, and the stream recovers.
TEST(Robustness, DamagedUnitsBetweenGoodOnes) {
    const EncodedStream streams[] = {{"stereo44100", 44100, "stereo", ""},
                                     {"fiveone48000", 48000, "5.1", ""}};
    std::mt19937 random(11);
    for (const EncodedStream& stream : streams) {
        const AacTrack track = loadEncoded(stream);
        ASSERT_GT(track.units.size(), 60u);
        EngineUnderTest engine;
        ASSERT_EQ(engine.configure(track.config), 0);
        int recovered = 0;
        for (size_t i = 0; i + 1 < 60; i += 2) {
            std::vector<uint8_t> damaged = track.units[i];
            for (int flips = 0; flips < 4; ++flips) {
                damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            }
            // Cuts off less than half: a 300-byte unit loses 0 to 149 bytes. Units must have at
            // least two bytes, or the divisor is zero.
            damaged.resize(damaged.size() - random() % (damaged.size() / 2));
            engine.decode(damaged);
            EXPECT_GE(engine.ext.inputUsedBytes, 0);
            EXPECT_LE(engine.ext.inputUsedBytes, static_cast<int32_t>(damaged.size()));
            recovered += engine.decode(track.units[i + 1]) == 0;
            EXPECT_TRUE(engine.guardIntact()) << stream.name << " unit " << i;
        }
        // i takes the values 0, 2, ... 58, so 30 means that no good unit failed after a damaged
        // one.
        EXPECT_EQ(recovered, 30) << stream.name;
    }
}

}  // namespace
}  // namespace aactest
