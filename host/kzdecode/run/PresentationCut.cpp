#include "PresentationCut.h"

#include <algorithm>
#include <cmath>

namespace kzdecode {

namespace {

// The frames before a seek point a decoder must decode to hand out that
// point's audio as a whole decode does: a WAV block stands alone; an AAC
// frame needs the one before it for its overlap (and FAAD2 hands out
// nothing for the first it decodes); AAC Main's predictors need a whole
// cycle of the 30 reset groups its encoder restarts them by; WMA and WMA
// Pro frames overlap their neighbours and the decoders drop their first
// output after a seek. Each figure covers several of the codec's largest
// frames. The first row that fits decides.
//
// Where the container records no window, a decoder's first audio may lie
// past the timeline's start (a WMA decoder keeps its start-up frames back,
// FAAD2 hands out nothing for its first frame), and a seek counts from it:
// the decode reads that audio before it seeks. Not so for WAV, whose first
// block starts the track, nor for WMA Pro, whose library is not told of a
// seek and hands out what it still holds from before one asked for after
// its first output; its first audio lies at the track's start.
struct PreRoll {
    const char* decoder;
    int aacObjectType;  // 0: any
    int64_t frames;     // at the track's rate
    bool readsFirstAudio;
};

const PreRoll kPreRolls[] = {
    {"WAV", 0, 0, false},       {"AAC", 1, 32 * 1024, true},    {"AAC", 0, 4 * 1024, true},
    {"WMA", 0, 4 * 2048, true}, {"WMAPRO", 0, 4 * 4096, false},
};

const PreRoll* preRollOf(const std::string& decoder, int aacObjectType) {
    for (const PreRoll& row : kPreRolls) {
        if (decoder == row.decoder &&
            (row.aacObjectType == 0 || row.aacObjectType == aacObjectType)) {
            return &row;
        }
    }
    return nullptr;
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t framesAtRate(int64_t frames, int32_t from, int32_t to) {
    if (from == to || from <= 0 || frames == INT64_MIN || frames == INT64_MAX) return frames;
    return floorDiv(frames * to + from / 2, from);
}

PresentationCut presentationCut(const CommandLine& line, const kzhost::PresentationWindow& window,
                                const std::string& decoder, const TrackFacts& facts) {
    PresentationCut cut;
    if (line.noTrim || window.rate <= 0) {
        cut.seeks = line.seek;
        cut.seekUs = llround(line.seekSeconds * 1e6);
        return cut;
    }
    cut.trims = true;
    cut.rate = window.rate;
    cut.seekFrames = line.seek ? llround(line.seekSeconds * window.rate) : 0;
    const PreRoll* preRoll = preRollOf(decoder, facts.hasAacConfig ? facts.aac.objectType : 0);
    cut.preRoll = preRoll ? preRoll->frames : 0;
    if (window.length >= 0) cut.end = window.start + window.length;
    // Without a record the window's start is the decoder's first audio,
    // which a seek learns first (a whole decode, which keeps everything,
    // needs it nowhere). Until then the cut stands at the timeline's start,
    // where the empty buffers a decoder hands out first cut to nothing.
    placeCut(&cut, window.start);
    if (window.source == kzhost::PresentationWindow::Source::kNone && line.seek && preRoll &&
        preRoll->readsFirstAudio) {
        cut.awaitsFirstAudio = true;
        cut.seeks = false;
    }
    // An edit list or iTunSMPB tag counts the encoder's priming on the
    // presentation's timeline, as a decoder that hides its own delay
    // would hand it out; the AAC decoders here hand the SBR delay out too.
    if (window.source != kzhost::PresentationWindow::Source::kNone && facts.hasAacConfig) {
        cut.sbrCoreRate = facts.aac.sampleRate;
    }
    return cut;
}

void placeCut(PresentationCut* cut, int64_t start) {
    cut->awaitsFirstAudio = false;
    cut->first = start + cut->seekFrames;
    // A seek that would land before the presentation's start is the whole
    // decode's own beginning: no seek at all decodes exactly that.
    const int64_t landing = cut->first - cut->preRoll;
    if (cut->seekFrames > 0 && landing > start && landing > 0) {
        cut->seeks = true;
        cut->seekUs = landing * 1000000 / cut->rate;
    }
}

FrameSpan cutSpan(const PresentationCut& cut, int32_t rate, int64_t position, int64_t frames) {
    if (!cut.trims) return {0, frames, false};
    const int64_t delay = cut.sbrCoreRate > 0 && rate == 2 * cut.sbrCoreRate ? kSbrDelayFrames : 0;
    const int64_t first = framesAtRate(cut.first, cut.rate, rate) + delay;
    const int64_t end =
        cut.end == INT64_MAX ? INT64_MAX : framesAtRate(cut.end, cut.rate, rate) + delay;
    FrameSpan span;
    span.skip = std::clamp(first - position, int64_t{0}, frames);
    span.keep = end == INT64_MAX ? frames : std::clamp(end - position, span.skip, frames);
    span.last = end != INT64_MAX && position + frames >= end;
    return span;
}

}  // namespace kzdecode
