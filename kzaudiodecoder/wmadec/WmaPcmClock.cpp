#include "wmadec/WmaPcmClock.h"

#include "common/DecoderSource.h"

namespace android {

namespace {

// Container times count whole milliseconds.
constexpr int64_t kContainerPrecisionUs = 1000;
// How far the core's times may stray from the PCM counted since the first
// of them: earlier by up to a frame (a core may stamp its first block's
// frames as if it had dropped one more of them), later by up to two (after a
// reset a core may drop a frame more than it counts, and an encoder's block
// times may come late by part of a frame), each with the container's
// rounding. The first PCM after a start or a seek may lie as late past the
// latest input's time: the start-up a core drops.
constexpr int64_t kLateFrames = 2;
// A core that gives no time for this much PCM is taken for one that gives
// none.
constexpr int64_t kUntimedLimitUs = 2000000;

// a + b, held at the ends of the range: times from the input and the core
// may be anything.
int64_t plus(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b < 0 ? INT64_MIN : INT64_MAX;
}

bool behavesAsTime(const tWmaPcmClock* clock, const tWmaOutputTiming& output) {
    const int64_t frameUs = timeOfFrame(0, output.frameSamples, output.sampleRate);
    const int64_t earlyUs = frameUs + kContainerPrecisionUs;
    const int64_t lateUs = kLateFrames * frameUs + kContainerPrecisionUs;
    const int64_t timeUs = output.coreTimeUs;
    if (!clock->segmentTimed) {
        // The first PCM since a start or a seek lies about where the input
        // times place it, and no later than the input given so far with the
        // core's start-up.
        return timeUs >= plus(output.inputStampUs, -earlyUs) &&
               timeUs <= plus(output.lastInputUs, lateUs);
    }
    // The PCM handed out since the first time leads to the next.
    const int64_t dueUs =
        timeOfFrame(clock->segmentStartUs, clock->segmentFrames, output.sampleRate);
    return timeUs >= plus(clock->lastCoreUs, -kContainerPrecisionUs) &&
           timeUs >= plus(dueUs, -earlyUs) && timeUs <= plus(dueUs, lateUs);
}

}  // namespace

void wmaPcmClockStart(tWmaPcmClock* clock) { *clock = tWmaPcmClock{}; }

void wmaPcmClockSeek(tWmaPcmClock* clock) { clock->segmentTimed = false; }

int64_t wmaPcmClockStamp(tWmaPcmClock* clock, const tWmaOutputTiming& output) {
    if (clock->rule == kWmaStampsFromInput) return output.inputStampUs;

    int64_t stampUs;
    if (output.coreTimed) {
        if (!behavesAsTime(clock, output)) {
            clock->rule = kWmaStampsFromInput;
            return output.inputStampUs;
        }
        clock->rule = kWmaStampsFromCore;
        if (!clock->segmentTimed) {
            clock->segmentTimed = true;
            clock->segmentStartUs = output.coreTimeUs;
            clock->segmentFrames = 0;
        }
        clock->lastCoreUs = output.coreTimeUs;
        clock->framesSinceCore = 0;
        stampUs = output.coreTimeUs;
    } else {
        if (timeOfFrame(0, clock->framesSinceCore, output.sampleRate) >= kUntimedLimitUs) {
            clock->rule = kWmaStampsFromInput;
            return output.inputStampUs;
        }
        // Untimed PCM between timed pulls (a payload's later blocks) goes on
        // from the core's latest time.
        stampUs = clock->segmentTimed
                      ? timeOfFrame(clock->lastCoreUs, clock->framesSinceCore, output.sampleRate)
                      : output.inputStampUs;
    }
    clock->segmentFrames += output.frames;
    clock->framesSinceCore += output.frames;
    return stampUs;
}

}  // namespace android
