/*
 * Implements the audec calls without decoding anything: input counts frames, decode turns a
 * pending frame into a number of ready samples, and audecGetPCM hands those out in pieces. All
 * state sits in one global FakeCore, which tests use to set statuses and to look at what was
 * passed in. Instances therefore share everything, and settings last until resetFakeCore.
 */
#include "FakeAudec.h"

struct AudecInstance {
    int unused;
};

namespace kztest {

FakeCore& fakeCore() {
    static FakeCore core;
    return core;
}

// Assigning a fresh object puts back the defaults and drops recorded inputs and pending failures
// in one step.
void resetFakeCore() { fakeCore() = FakeCore(); }

}  // namespace kztest

using kztest::fakeCore;

namespace {

// Ticks are 100 ns units: 2048 samples at 44100 Hz give 464399. A rate of 0, as before
// initialisation, gives 0 and avoids the division.
int64_t ticksOf(uint32_t samples) {
    const uint32_t rate = fakeCore().format.nSamplesPerSec;
    return rate == 0 ? 0 : static_cast<int64_t>(samples) * 10000000 / rate;
}

}  // namespace

AudecInstance* audecNew(void* memory, int32_t memorySize) {
    if (memory != nullptr || memorySize != 0) return nullptr;
    return new AudecInstance{0};
}

AudecStatus audecInit(AudecInstance*, const WMAFormat* wmaFormat, const PCMFormat* pcmFormat,
                      const PlayerInfo* playerInfo, AudecState* state, void*) {
    fakeCore().format = *wmaFormat;
    fakeCore().pcm = *pcmFormat;
    fakeCore().playerGiven = playerInfo != nullptr;
    fakeCore().startupLeft = fakeCore().startupFrames;
    if (playerInfo) fakeCore().player = *playerInfo;
    *state = 2;  // the layer sets its own state after initialisation
    return fakeCore().initStatus;
}

AudecStatus audecInput(AudecInstance*, const uint8_t* data, uint32_t length, int32_t newBlock,
                       int32_t noMoreInput, int32_t hasTimeStamp, int64_t timeStamp,
                       AudecState* state, void*) {
    kztest::FakeCore& core = fakeCore();
    // Counted and recorded before the failure check, so a rejected input shows up too.
    ++core.inputCalls;
    if (core.recordInputs) {
        core.inputs.push_back({std::vector<uint8_t>(data, data + length), newBlock, noMoreInput,
                               hasTimeStamp, timeStamp});
    }
    if (core.failNextInput != kAudecOk) {
        const AudecStatus s = core.failNextInput;
        // Cleared on use: one call fails and the next goes through.
        core.failNextInput = kAudecOk;
        return s;
    }
    if (noMoreInput) {
        core.ended = true;
    } else {
        ++core.framesPending;
        // An input without a timestamp continues from the previous frame's end. After a reset that
        // time is -1, unknown, and stays so until an input brings a stamp.
        const int64_t ticks = hasTimeStamp ? timeStamp : core.nextFrameTicks;
        core.pendingFrameTicks = ticks;
        core.nextFrameTicks = ticks < 0 ? -1 : ticks + ticksOf(core.frameSamples);
    }
    *state = kAudecStateDecode;
    return kAudecOk;
}

AudecStatus audecDecode(AudecInstance*, uint32_t* samplesReady, AudecState* state, void*) {
    kztest::FakeCore& core = fakeCore();
    // Like a device core, the count is written on every call: a layer that
    // passes no place for it crashes here.
    *samplesReady = 0;
    if (core.failNextDecode != kAudecOk) {
        const AudecStatus s = core.failNextDecode;
        core.failNextDecode = kAudecOk;
        *state = kAudecStateInput;
        return s;
    }
    // Start-up frames are swallowed without output: with startupFrames at 1, the first input
    // yields no samples and a request for more input.
    while (core.framesPending > 0 && core.startupLeft > 0) {
        --core.framesPending;
        --core.startupLeft;
    }
    if (core.framesPending > 0) {
        --core.framesPending;
        core.pcmLeft = core.frameSamples;
        core.frameTicks = core.pendingFrameTicks;
        core.frameOffset = 0;
        *samplesReady = core.pcmLeft;
        *state = kAudecStatePCM;
        return kAudecOk;
    }
    // Checked after the pending frames, so the end is reported once they have been used up.
    if (core.ended) {
        *state = kAudecStateDone;
        return kAudecEndOfStream;
    }
    *state = kAudecStateInput;
    return kAudecOk;
}

AudecStatus audecGetPCM(AudecInstance*, uint32_t request, uint32_t* samplesReturned,
                        void* destination, uint32_t capacity, uint32_t*, int64_t* timeStamp,
                        AudecState* state) {
    kztest::FakeCore& core = fakeCore();
    // Time of the first sample in this pull, even when an earlier pull took part of the frame;
    // pcmTimes can replace what the caller is told.
    const int64_t trueTicks =
        core.frameTicks < 0 ? -1 : core.frameTicks + ticksOf(core.frameOffset);
    *timeStamp = core.pcmTimes ? core.pcmTimes(trueTicks, core.pulls) : core.pcmTimeStamp;
    if (core.failNextPcm != kAudecOk) {
        const AudecStatus s = core.failNextPcm;
        core.failNextPcm = kAudecOk;
        return s;
    }
    // With 2048 samples left, a request of 1024 and a capacity of 600, n is 600 and 1448 remain,
    // so the state stays at PCM. Counts are per channel.
    uint32_t n = core.pcmLeft < request ? core.pcmLeft : request;
    if (n > capacity) n = capacity;
    // Every sample carries the number of input calls so far, which lets a test tell outputs apart.
    const int16_t value = static_cast<int16_t>(core.inputCalls);
    int16_t* out = static_cast<int16_t*>(destination);
    for (uint32_t i = 0; i < n * core.format.nChannels; ++i) out[i] = value;
    core.pcmLeft -= n;
    core.frameOffset += n;
    if (n > 0) {
        if (core.recordInputs) core.pulledTrueTicks.push_back(trueTicks);
        ++core.pulls;
    }
    *samplesReturned = n;
    *state = core.pcmLeft > 0 ? kAudecStatePCM : kAudecStateDecode;
    return kAudecOk;
}

// Drops queued work and the end mark and arms the start-up frames again, but keeps the counters
// and recordings. This happens whatever resetStatus returns.
AudecStatus audecReset(AudecInstance*) {
    kztest::FakeCore& core = fakeCore();
    ++core.resets;
    core.framesPending = 0;
    core.pcmLeft = 0;
    core.ended = false;
    core.startupLeft = core.startupFrames;
    core.nextFrameTicks = -1;
    return core.resetStatus;
}

AudecStatus audecDelete(AudecInstance* instance) {
    if (instance == nullptr) return kAudecOk;
    ++fakeCore().deletes;
    delete instance;
    return kAudecOk;
}
