// What audecNew and audecInit accept and refuse.
#include <gtest/gtest.h>

#include <functional>

#include "CoreHarness.h"
#include "wmacore/audec.h"

namespace wmacoretest {
namespace {

// The baseline of every test here: tag 0x0161, stereo, 44100 Hz. The PCM format is derived from
// it, so a case departs from an accepted pair only where its change says so.
WMAFormat stereo44k() { return WMAFormat{0x0161, 2, 44100, 16000, 2973, 16, 3, 1}; }

struct InitCase {
    const char* name;
    // Runs after the PCM format has been built, so a change to the stream alone does not carry
    // over to the PCM. Cases about a rate, a channel count or a sample size therefore set both,
    // which keeps the mismatch rules at the end of the table out of the result.
    std::function<void(WMAFormat&, PCMFormat&, PlayerInfo&)> change;
    bool accepted;
};

// Starts from an accepted stream; the change applies to the stream, to the
// PCM asked for (built from the stream first) or to the options.
const InitCase kInitCases[] = {
    {"version 2 stereo 44100", [](WMAFormat&, PCMFormat&, PlayerInfo&) {}, true},
    {"version 1", [](WMAFormat& w, PCMFormat&, PlayerInfo&) { w.wFormatTag = 0x0160; }, true},
    {"tag 0x0162", [](WMAFormat& w, PCMFormat&, PlayerInfo&) { w.wFormatTag = 0x0162; }, false},
    {"tag 0x0163", [](WMAFormat& w, PCMFormat&, PlayerInfo&) { w.wFormatTag = 0x0163; }, false},
    {"tag 0x015F", [](WMAFormat& w, PCMFormat&, PlayerInfo&) { w.wFormatTag = 0x015F; }, false},
    {"48000 Hz",
     [](WMAFormat& w, PCMFormat& p, PlayerInfo&) { w.nSamplesPerSec = p.nSamplesPerSec = 48000; },
     true},
    {"48001 Hz",
     [](WMAFormat& w, PCMFormat& p, PlayerInfo&) { w.nSamplesPerSec = p.nSamplesPerSec = 48001; },
     false},
    {"1 Hz",
     [](WMAFormat& w, PCMFormat& p, PlayerInfo&) {
         w.nSamplesPerSec = p.nSamplesPerSec = 1;
         w.nAvgBytesPerSec = 1000;
     },
     true},
    {"0 Hz",
     [](WMAFormat& w, PCMFormat& p, PlayerInfo&) { w.nSamplesPerSec = p.nSamplesPerSec = 0; },
     false},
    {"mono",
     [](WMAFormat& w, PCMFormat& p, PlayerInfo&) {
         w.nChannels = p.nChannels = 1;
         // One channel goes with a mask of one bit, set alike on both sides.
         w.nChannelMask = p.nChannelMask = 4;
     },
     true},
    {"0 channels", [](WMAFormat& w, PCMFormat& p, PlayerInfo&) { w.nChannels = p.nChannels = 0; },
     false},
    {"3 channels", [](WMAFormat& w, PCMFormat& p, PlayerInfo&) { w.nChannels = p.nChannels = 3; },
     false},
    {"6 channels, mask 0x3F",
     [](WMAFormat& w, PCMFormat& p, PlayerInfo&) {
         w.nChannels = p.nChannels = 6;
         // 0x3F has six bits set, so mask and channel count agree and the count itself is what is
         // put to the test.
         w.nChannelMask = p.nChannelMask = 0x3F;
     },
     false},
    {"8 bits",
     [](WMAFormat& w, PCMFormat& p, PlayerInfo&) {
         w.nValidBitsPerSample = p.nValidBitsPerSample = 8;
         // The container shrinks with the sample: 8 bits take 1 byte, as the 24-bit case takes 3.
         p.cbPCMContainerSize = 1;
     },
     false},
    {"24 bits",
     [](WMAFormat& w, PCMFormat& p, PlayerInfo&) {
         w.nValidBitsPerSample = p.nValidBitsPerSample = 24;
         p.cbPCMContainerSize = 3;
     },
     false},
    {"block size 0", [](WMAFormat& w, PCMFormat&, PlayerInfo&) { w.nBlockAlign = 0; }, false},
    {"PCM at another rate", [](WMAFormat&, PCMFormat& p, PlayerInfo&) { p.nSamplesPerSec = 22050; },
     false},
    {"PCM folded to mono", [](WMAFormat&, PCMFormat& p, PlayerInfo&) { p.nChannels = 1; }, false},
    {"PCM with another mask", [](WMAFormat&, PCMFormat& p, PlayerInfo&) { p.nChannelMask = 4; },
     false},
    {"PCM of 24 bits", [](WMAFormat&, PCMFormat& p, PlayerInfo&) { p.nValidBitsPerSample = 24; },
     false},
    {"PCM in 4-byte containers",
     [](WMAFormat&, PCMFormat& p, PlayerInfo&) { p.cbPCMContainerSize = 4; }, false},
    {"PCM sixth word 1", [](WMAFormat&, PCMFormat& p, PlayerInfo&) { p.sampleKind = 1; }, false},
    {"player option set", [](WMAFormat&, PCMFormat&, PlayerInfo& o) { o.nPlayerOpt = 1; }, false},
    {"byte rate 0 (no bit rate to set the codec up)",
     [](WMAFormat& w, PCMFormat&, PlayerInfo&) { w.nAvgBytesPerSec = 0; }, false},
};

TEST(AudecInit, AcceptsAndRefusesFormats) {
    for (const InitCase& c : kInitCases) {
        SCOPED_TRACE(c.name);
        WMAFormat wma = stereo44k();
        // Must come before the change, or the mismatch cases would be overwritten and the PCM
        // would follow an altered stream.
        PCMFormat pcm = pcmFormatFor(wma);
        PlayerInfo player{};
        c.change(wma, pcm, player);
        // A fresh instance for each case, because an instance that is already initialised refuses
        // a second audecInit.
        AudecInstance* instance = audecNew(nullptr, 0);
        ASSERT_NE(instance, nullptr);
        // A marker that audecInit must replace on success and leave alone on refusal, so a
        // caller's state survives a failed call.
        AudecState state = 99;
        const AudecStatus status = audecInit(instance, &wma, &pcm, &player, &state, nullptr);
        if (c.accepted) {
            EXPECT_EQ(status, kAudecOk);
            EXPECT_EQ(state, kAudecStateInput);
        } else {
            // Only the sign is checked: the table says that a format is refused, not with which
            // error.
            EXPECT_LT(status, 0);
            EXPECT_EQ(state, 99u);
            // A refused instance decodes nothing.
            EXPECT_EQ(audecDecode(instance, nullptr, &state, nullptr), kAudecErrBadState);
        }
        EXPECT_EQ(audecDelete(instance), kAudecOk);
    }
}

TEST(AudecInit, NullOptionsMeanNone) {
    const WMAFormat wma = stereo44k();
    const PCMFormat pcm = pcmFormatFor(wma);
    AudecInstance* instance = audecNew(nullptr, 0);
    AudecState state = 0;
    EXPECT_EQ(audecInit(instance, &wma, &pcm, nullptr, &state, nullptr), kAudecOk);
    // The arguments are the ones just accepted, so the repeat itself is the reason for the
    // refusal.
    EXPECT_EQ(audecInit(instance, &wma, &pcm, nullptr, &state, nullptr), kAudecErrBadState)
        << "a second initialisation";
    audecDelete(instance);
}

TEST(AudecInit, RefusesMissingArgumentsAndCallersMemory) {
    const WMAFormat wma = stereo44k();
    const PCMFormat pcm = pcmFormatFor(wma);
    AudecState state = 0;
    char area[4096];
    // The core takes no memory from its caller: an area with its size is refused, and so is a size
    // without an area. The pair nullptr and 0 is what the other tests pass.
    EXPECT_EQ(audecNew(area, sizeof area), nullptr);
    EXPECT_EQ(audecNew(nullptr, 16), nullptr);

    AudecInstance* instance = audecNew(nullptr, 0);
    // Each of these four calls leaves out one required argument and keeps the others valid. None
    // of them initialises the instance, so it still counts as uninitialised for the checks that
    // follow.
    EXPECT_EQ(audecInit(nullptr, &wma, &pcm, nullptr, &state, nullptr), kAudecErrInvalidArg);
    EXPECT_EQ(audecInit(instance, nullptr, &pcm, nullptr, &state, nullptr), kAudecErrInvalidArg);
    EXPECT_EQ(audecInit(instance, &wma, nullptr, nullptr, &state, nullptr), kAudecErrInvalidArg);
    EXPECT_EQ(audecInit(instance, &wma, &pcm, nullptr, nullptr, nullptr), kAudecErrInvalidArg);

    // Every other operation before a successful initialisation.
    uint8_t byte = 0;
    uint32_t count = 7;
    int16_t pcmOut[4];
    // The arguments are complete from here on, so the missing initialisation is what gets
    // reported, as a bad state and not as an invalid argument.
    EXPECT_EQ(audecInput(instance, &byte, 1, 1, 0, 0, 0, &state, nullptr), kAudecErrBadState);
    EXPECT_EQ(audecDecode(instance, &count, &state, nullptr), kAudecErrBadState);
    EXPECT_EQ(audecGetPCM(instance, 2, &count, pcmOut, 2, nullptr, nullptr, &state),
              kAudecErrBadState);
    EXPECT_EQ(audecReset(instance), kAudecErrBadState);
    // Deleting works on an instance that was never initialised, and on null, so cleanup code needs
    // no check of its own.
    EXPECT_EQ(audecDelete(instance), kAudecOk);
    EXPECT_EQ(audecDelete(nullptr), kAudecOk);
}

}  // namespace
}  // namespace wmacoretest
