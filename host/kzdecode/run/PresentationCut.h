#pragma once

#include <cstdint>
#include <string>

#include "CommandLine.h"
#include "PresentationWindow.h"
#include "TrackFacts.h"

namespace kzdecode {

// The frames of the decoded track the written file holds: [first, end) on
// the track's timeline, counted at `rate`, and where the track is asked to
// seek so that the decoder has the history the frame at `first` needs.
struct PresentationCut {
    bool trims = false;  // false: every frame the decoder hands out is written
    int32_t rate = 0;
    int64_t first = INT64_MIN;
    int64_t end = INT64_MAX;
    bool seeks = false;
    int64_t seekUs = 0;
    // A container that records no window presents the whole decoded track,
    // which starts with the decoder's first audio (a WMA decoder keeps its
    // start-up frames back): a --seek counts from there, so the cut is
    // placed once that audio's time is known, by placeCut.
    bool awaitsFirstAudio = false;
    int64_t seekFrames = 0;  // --seek's point into the window, at `rate`
    int64_t preRoll = 0;     // the frames decoded ahead of the point
    // An AAC track whose window a record states: its core rate. Where the
    // decoder's output runs at twice that rate, SBR is at work, and its own
    // delay lies before the audio the record places.
    int32_t sbrCoreRate = 0;
};

// The SBR decoder's delay, in frames at its output rate: the analysis and
// synthesis filter banks a decoder that follows the standard runs.
constexpr int64_t kSbrDelayFrames = 962;

// The cut for `decoder`'s decode of a track presented as `window`: the
// window from --seek on (or all of it), or, under --no-trim, everything
// from the seek's landing.
PresentationCut presentationCut(const CommandLine& line, const kzhost::PresentationWindow& window,
                                const std::string& decoder, const TrackFacts& facts);

// Places the cut's window at timeline frame `start` (at the cut's rate):
// its first frame is --seek's point into the window, and the track seeks
// where the decoder has the history that frame needs, if that lies past
// `start`.
void placeCut(PresentationCut* cut, int64_t start);

// `frames` counted at `from` Hz, counted at `to` Hz (to the nearest).
int64_t framesAtRate(int64_t frames, int32_t from, int32_t to);

// The frames [skip, keep) of a buffer of `frames` frames whose first lies at
// `position` on the timeline (at `rate`) that fall inside the cut, and
// whether the cut ends within it.
struct FrameSpan {
    int64_t skip;
    int64_t keep;
    bool last;
};
FrameSpan cutSpan(const PresentationCut& cut, int32_t rate, int64_t position, int64_t frames);

}  // namespace kzdecode
