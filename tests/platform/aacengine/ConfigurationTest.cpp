/*
 * Checks how the AAC decoder engine reads its configuration: which ones it accepts, and which
 * rate, upsampling and channel mode follow. Table rows spell the configuration as bit strings,
 * which bitsToBytes packs before the engine is configured and its public fields are compared. The
 * separate tests cover input that ends early, a start in the middle of a byte, and decoding after
 * a refused configuration. Each test builds its own engine, so no state passes between them.
 */
#include <gtest/gtest.h>

#include "BitString.h"
#include "EngineUnderTest.h"

namespace aactest {
namespace {

// Field groups: audioObjectType, samplingFrequencyIndex, channelConfiguration,
// then (hierarchical) extension index and core type, GASpecificConfig, and
// the sync extensions.
const char kSbrSync[] = " 01010110111 00101 ";
// The 11-bit sync word 0x548; one flag bit follows it in the row.
const char kPsSync[] = " 10101001000 ";

// aacPlusAllowed goes into the engine and aacPlusAfter is what it must report after configuring.
// They differ where SBR is permitted but not used. In refused rows the values behind `accepted`
// are fillers that are not compared.
struct ConfigCase {
    const char* name;
    std::string bits;
    bool aacPlusAllowed;
    bool accepted;
    int32_t outputSampleRate;
    int32_t upsamplingFactor;
    bool multichannel;
    bool aacPlusAfter;
};

// Plain LC at 22050 (index 0111) is taken as implicit SBR and doubles to 44100, while LC at 32000
// and object type 4 at 22050 stay at factor 1. An unusable SBR extension does not refuse the
// stream: index 1101 still gives the 22050 core with SBR off. An extension rate equal to the core
// keeps SBR on at 22050, with factor 1, but turns it off at 44100.
const ConfigCase kCases[] = {
    {"LcStereo44100", "00010 0100 0010 000", true, true, 44100, 1, false, false},
    {"LcStereo22050ImplicitSbr", "00010 0111 0010 000", true, true, 44100, 2, false, true},
    {"ImplicitSbrRefusedByCaller", "00010 0111 0010 000", false, true, 22050, 1, false, false},
    {"Lc24000ImplicitSbr", "00010 0110 0001 000", true, true, 48000, 2, false, true},
    {"Lc32000NoImplicitSbr", "00010 0101 0001 000", true, true, 32000, 1, false, false},
    {"Ltp22050NoImplicitSbr", "00100 0111 0010 000", true, true, 22050, 1, false, false},
    {"Lc48000FiveOne", "00010 0011 0110 000", true, true, 48000, 1, true, false},
    {"ChannelConfiguration3", "00010 0011 0011 000", true, true, 48000, 1, true, false},
    {"ChannelConfiguration7", "00010 0011 0111 000", true, true, 48000, 1, true, false},
    {"AacMain", "00001 0100 0010 000", true, false, 0, 0, false, false},
    {"EscapedObjectType", "11111 001010 0100 0010 000", true, false, 0, 0, false, false},
    {"FrameLengthFlag", "00010 0100 0010 100", true, false, 0, 0, false, false},
    {"SamplingIndex12", "00010 1100 0010 000", true, false, 0, 0, false, false},
    {"ExplicitFrequency", "00010 1111 000000001010110001000100 0010 000", true, false, 0, 0, false,
     false},
    {"HierarchicalSbr", "00101 0111 0001 0100 00010 000", true, true, 44100, 2, false, true},
    {"HierarchicalPs", "11101 0111 0001 0100 00010 000", true, true, 44100, 2, false, true},
    {"HierarchicalSbrOverHighCore", "00101 0011 0010 0011 00010 000", true, true, 48000, 1, false,
     false},
    {"HierarchicalOverMain", "00101 0111 0001 0100 00001 000", true, false, 0, 0, false, false},
    {"BackwardCompatibleSbr", std::string("00010 0111 0001 000") + kSbrSync + "1 0100", true, true,
     44100, 2, false, true},
    {"BackwardCompatibleSbrAndPs",
     std::string("00010 0111 0001 000") + kSbrSync + "1 0100" + kPsSync + "1", true, true, 44100, 2,
     false, true},
    {"SbrExplicitlyAbsent", std::string("00010 0100 0001 000") + kSbrSync + "0", true, true, 44100,
     1, false, false},
    {"SbrExplicitlyAbsentAtLowRate", std::string("00010 0111 0001 000") + kSbrSync + "0", true,
     true, 22050, 1, false, false},
    {"SbrExtensionAt64000IsOff", std::string("00010 0110 0010 000") + kSbrSync + "1 0010", true,
     true, 24000, 1, false, false},
    {"SbrExtensionEqualHighCoreIsOff", std::string("00010 0100 0010 000") + kSbrSync + "1 0100",
     true, true, 44100, 1, false, false},
    {"DownsampledSbrKeepsRate", std::string("00010 0111 0010 000") + kSbrSync + "1 0111", true,
     true, 22050, 1, false, true},
    {"SbrExtensionIndexOutsideTable", std::string("00010 0111 0010 000") + kSbrSync + "1 1101",
     true, true, 22050, 1, false, false},
    // channelConfiguration 0: a program_config_element of SCE, CPE, CPE, LFE.
    {"ProgramConfigFiveOne",
     "00010 0011 0000 000 0000 01 0011 0010 0000 0001 01 000 0000 0 0 0 00000 10001 10010 0000"
     " 000 00000000",
     true, true, 48000, 1, true, false},
    {"ProgramConfigStereo",
     "00010 0100 0000 000 0000 01 0100 0001 0000 0000 00 000 0000 0 0 0 10000 0 00000000", true,
     true, 44100, 1, false, false},
};

// Empty fixture that ties the table rows to the parameterised test.
class ConfigurationTable : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigurationTable, AppliesTheEngineRules) {
    const ConfigCase& c = GetParam();
    EngineUnderTest engine(c.aacPlusAllowed);
    const std::vector<uint8_t> config = bitsToBytes(c.bits);
    const int32_t status = engine.configure(config);
    // Any nonzero status counts as a refusal, and the output fields are not looked at.
    if (!c.accepted) {
        EXPECT_NE(status, 0);
        return;
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(engine.ext.outputSampleRate, c.outputSampleRate);
    EXPECT_EQ(engine.ext.upsamplingFactor, c.upsamplingFactor);
    EXPECT_EQ(engine.ext.multichannelStream, c.multichannel);
    EXPECT_EQ(engine.ext.aacPlusEnabled, c.aacPlusAfter);
    // Expected for mono and multichannel rows too, so this field does not give the channel count
    // of the configuration.
    EXPECT_EQ(engine.ext.streamChannels, 2);
    // Stays 1024 even where the upsampling factor is 2.
    EXPECT_EQ(engine.ext.frameLength, 1024);
    // The position must end on a byte boundary, past the padding. BackwardCompatibleSbr has 16 +
    // 16 + 5 = 37 bits, so 5 bytes are used and 0 bits remain.
    EXPECT_EQ(engine.ext.inputUsedBits, 0);
    EXPECT_EQ(engine.ext.inputUsedBytes, static_cast<int32_t>(config.size()));
}

INSTANTIATE_TEST_SUITE_P(Engine, ConfigurationTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) {
                             // The row name becomes part of the test name, so it must be unique
                             // and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// 0x12 holds the 5-bit object type and three of the four bits of the frequency index, so the
// parser runs out inside that field. The used count must still not exceed the one byte given.
TEST(Configuration, TruncatedConfigurationRunsPastTheInput) {
    EngineUnderTest engine;
    const std::vector<uint8_t> config = {0x12};
    EXPECT_EQ(engine.configure(config), AAC_ENGINE_INCOMPLETE);
    EXPECT_LE(engine.ext.inputUsedBytes, 1);
}

TEST(Configuration, ParsesFromTheGivenBitPosition) {
    EngineUnderTest engine;
    // Three bits of something else, then 0x13 0x90 (LC 22050 stereo).
    const std::vector<uint8_t> config = bitsToBytes("101 00010 0111 0010 000");
    // The input fields are set by hand so that parsing can start at bit 3. inputBuffer points into
    // `config`, which has to outlive the call.
    engine.ext.inputBuffer = config.data();
    engine.ext.inputLength = static_cast<int32_t>(config.size());
    engine.ext.inputUsedBytes = 0;
    engine.ext.inputUsedBits = 3;
    ASSERT_EQ(PVMP4AudioDecoderConfig(&engine.ext, engine.state), 0);
    EXPECT_EQ(engine.ext.outputSampleRate, 44100);
    // 3 + 16 = 19 bits, which rounds up to 3 bytes.
    EXPECT_EQ(engine.ext.inputUsedBytes, 3);
}

// Object type 1 is refused, as in the AacMain row. Decoding afterwards must report an error and
// leave the guard intact.
TEST(Configuration, FramesOfAnUnconfiguredStreamFail) {
    EngineUnderTest engine;
    const std::vector<uint8_t> config = bitsToBytes("00001 0100 0010 000");
    ASSERT_NE(engine.configure(config), 0);
    const std::vector<uint8_t> unit(64, 0x21);
    EXPECT_NE(engine.decode(unit), 0);
    EXPECT_TRUE(engine.guardIntact());
}

}  // namespace
}  // namespace aactest
