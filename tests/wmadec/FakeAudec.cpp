/*
 * Stands in for the audio core with plain counters instead of real decoding. Input adds a pending
 * frame, decode turns one pending frame into samples left to fetch, and the PCM call hands these
 * out in pieces. All of this lives in one process-wide state that tests also script and inspect,
 * so it must be reset between tests. The instance handle carries no state of its own.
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

// Assigning a fresh value restores every default, scripted failures included, while references
// from fakeCore() stay valid.
void resetFakeCore() { fakeCore() = FakeCore(); }

}  // namespace kztest

using kztest::fakeCore;

AudecInstance* audecNew(void* memory, int32_t memorySize) {
    // Only a request with no caller memory succeeds, so a layer that passes its own gets null.
    if (memory != nullptr || memorySize != 0) return nullptr;
    return new AudecInstance{0};
}

AudecStatus audecInit(AudecInstance*, const WMAFormat* wmaFormat, const PCMFormat* pcmFormat,
                      const PlayerInfo* playerInfo, AudecState* state, void*) {
    fakeCore().format = *wmaFormat;
    fakeCore().pcm = *pcmFormat;
    fakeCore().playerGiven = playerInfo != nullptr;
    if (playerInfo) fakeCore().player = *playerInfo;
    *state = 2;  // the layer sets its own state after initialisation
    return fakeCore().initStatus;
}

AudecStatus audecInput(AudecInstance*, const uint8_t* data, uint32_t length, int32_t newBlock,
                       int32_t noMoreInput, int32_t hasTimeStamp, int64_t timeStamp,
                       AudecState* state, void*) {
    kztest::FakeCore& core = fakeCore();
    ++core.inputCalls;
    if (core.recordInputs) {
        core.inputs.push_back({std::vector<uint8_t>(data, data + length), newBlock, noMoreInput,
                               hasTimeStamp, timeStamp});
    }
    // A scripted failure fires once and clears itself. The call is already counted and recorded,
    // but its chunk makes no frame.
    if (core.failNextInput != kAudecOk) {
        const AudecStatus s = core.failNextInput;
        core.failNextInput = kAudecOk;
        return s;
    }
    // The closing call adds no frame even if it brings data.
    if (noMoreInput) {
        core.ended = true;
    } else {
        ++core.framesPending;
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
    // Pending frames come before the end check, so audio taken before the end of input is still
    // delivered. Setting pcmLeft drops samples of the previous frame not yet fetched.
    if (core.framesPending > 0) {
        --core.framesPending;
        core.pcmLeft = core.frameSamples;
        *samplesReady = core.pcmLeft;
        *state = kAudecStatePCM;
        return kAudecOk;
    }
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
    *timeStamp = core.pcmTimeStamp;
    if (core.failNextPcm != kAudecOk) {
        const AudecStatus s = core.failNextPcm;
        core.failNextPcm = kAudecOk;
        return s;
    }
    // Counts are per channel: with 2048 left, a request of 1500 and a capacity of 1000, 1000 are
    // returned, 1048 stay and the state remains PCM.
    uint32_t n = core.pcmLeft < request ? core.pcmLeft : request;
    if (n > capacity) n = capacity;
    // Taken at fetch time: if two chunks go in before the first fetch, both frames carry 2.
    const int16_t value = static_cast<int16_t>(core.inputCalls);
    int16_t* out = static_cast<int16_t*>(destination);
    for (uint32_t i = 0; i < n * core.format.nChannels; ++i) out[i] = value;
    core.pcmLeft -= n;
    *samplesReturned = n;
    *state = core.pcmLeft > 0 ? kAudecStatePCM : kAudecStateDecode;
    return kAudecOk;
}

// Drops buffered audio and the end mark, but keeps the formats, recorded inputs, inputCalls and
// scripted failures, so a test can look across a reset.
AudecStatus audecReset(AudecInstance*) {
    kztest::FakeCore& core = fakeCore();
    ++core.resets;
    core.framesPending = 0;
    core.pcmLeft = 0;
    core.ended = false;
    return core.resetStatus;
}

AudecStatus audecDelete(AudecInstance* instance) {
    // Null is accepted and not counted, so deletes matches the instances really freed.
    if (instance == nullptr) return kAudecOk;
    ++fakeCore().deletes;
    delete instance;
    return kAudecOk;
}
