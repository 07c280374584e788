#pragma once

#include <cstdint>

namespace android {

// Chooses the time stamps of the WMA output. The core may give each PCM pull
// the time of its first sample, which knows what the input times cannot (the
// start-up it drops, frames held over a block's end); but the core's
// interface does not promise a time there, nor what stands there without
// one. Its times stamp the output only while they behave as times: the first
// after a start or a seek lies where the input allows, and the later ones
// never go back and stay with the PCM handed out since the first, within a
// frame or two and the container's 1 ms. Once they do not, or the core has
// timed nothing for 2 s of PCM, the input times stamp the output for the
// rest of the run.

// Which times stamp the output.
enum WmaStampRule : uint8_t {
    kWmaStampsUnsettled,  // no core time judged yet: the input times stamp
    kWmaStampsFromCore,   // the core's PCM times
    kWmaStampsFromInput,  // the input times, for the rest of the run
};

// What the decoder knows of one output when it stamps it.
struct tWmaOutputTiming {
    int64_t inputStampUs;  // the stamp the input times give it
    int64_t lastInputUs;   // the time of the latest input buffer
    int64_t frames;        // the frames it holds
    int32_t sampleRate;
    uint32_t frameSamples;  // samples per channel of one WMA frame
    bool coreTimed;         // the core gave its PCM a time
    int64_t coreTimeUs;
};

// The judgement of the core's times over one run.
struct tWmaPcmClock {
    WmaStampRule rule;
    // The core has timed PCM since the start or the last seek: the first of
    // those times, and the frames handed out from it.
    bool segmentTimed;
    int64_t segmentStartUs;
    int64_t segmentFrames;
    // The core's latest time, and the frames handed out from it.
    int64_t lastCoreUs;
    int64_t framesSinceCore;
};

// A new run: nothing is judged yet.
void wmaPcmClockStart(tWmaPcmClock* clock);
// A seek: the core's timeline starts again, and may go back.
void wmaPcmClockSeek(tWmaPcmClock* clock);
// The stamp of one output. Settles or changes clock->rule where the core's
// times are first judged or turn out unusable.
int64_t wmaPcmClockStamp(tWmaPcmClock* clock, const tWmaOutputTiming& output);

}  // namespace android
