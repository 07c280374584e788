#pragma once

#include <cstdint>
#include <vector>

#include "wmacore/audec.h"

namespace kztest {

// What one audecInput call received.
struct FakeInput {
    std::vector<uint8_t> bytes;
    int32_t newBlock;
    int32_t noMoreInput;
    int32_t hasTimeStamp;
    int64_t timeStamp;
};

// A scripted core that records what the stream layer passes. Every chunk it
// takes makes one frame of frameSamples samples (value: the chunk's index)
// ready at the next audecDecode, except the first startupFrames frames after
// initialisation and after each reset, which it drops; after the end of input
// it is done. A frame's true time is that of its chunk, or for an untimed
// chunk the end of the frame before.
struct FakeCore {
    std::vector<FakeInput> inputs;  // while recordInputs is set
    bool recordInputs = true;
    uint32_t inputCalls = 0;
    WMAFormat format{};
    PCMFormat pcm{};
    PlayerInfo player{};
    bool playerGiven = false;
    int resets = 0;
    int deletes = 0;
    uint32_t frameSamples = 1024;
    uint32_t framesPending = 0;
    uint32_t pcmLeft = 0;
    uint32_t startupFrames = 0;
    // What audecGetPCM writes into its time stamp place (100 ns ticks):
    // pcmTimes of the true time of the pull's first sample (-1 when unknown)
    // and the index of the pull, where set, else pcmTimeStamp.
    int64_t pcmTimeStamp = -1;
    int64_t (*pcmTimes)(int64_t trueTicks, uint32_t pull) = nullptr;
    // The true time of each pull that gave samples, while recordInputs is set.
    std::vector<int64_t> pulledTrueTicks;
    uint32_t pulls = 0;
    // Where the core's timeline stands.
    uint32_t startupLeft = 0;
    int64_t nextFrameTicks = -1;
    int64_t pendingFrameTicks = -1;
    int64_t frameTicks = -1;
    uint32_t frameOffset = 0;
    bool ended = false;
    // Statuses the next call of each kind answers instead of working.
    AudecStatus initStatus = kAudecOk;
    AudecStatus failNextInput = kAudecOk;
    AudecStatus failNextDecode = kAudecOk;
    AudecStatus failNextPcm = kAudecOk;
    AudecStatus resetStatus = kAudecOk;
};

// The one fake core of the test process, reset by each test.
FakeCore& fakeCore();
void resetFakeCore();

}  // namespace kztest
