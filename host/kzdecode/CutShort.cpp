#include "CutShort.h"

#include <cmath>

#include "TrackPackager.h"

namespace kzdecode {

namespace {

// The longest buffer a decoder here hands out, in frames: the audio may
// end this much before the container's end without anything missing.
constexpr int64_t kLongestDecoderBuffer = 2048;

}  // namespace

std::string cutShortWarning(const CommandLine& line, const RunOutcome& outcome, int64_t durationUs,
                            bool durationEstimated) {
    const int32_t rate = outcome.format.sampleRate;
    if (durationUs <= 0 || rate <= 0 || outcome.frames == 0 ||
        outcome.end != RunOutcome::End::kEndOfStream) {
        return "";
    }
    int64_t expectedUs = durationUs;
    if (line.limit) {
        const int64_t limitEndUs = llround((line.seekSeconds + line.limitSeconds) * 1e6);
        if (limitEndUs < expectedUs) expectedUs = limitEndUs;
    }
    const int64_t toleranceUs = kLongestDecoderBuffer * 1000000 / rate;
    const int64_t shortUs = durationEstimated ? durationUs / 2 : toleranceUs;
    if (outcome.audioEndUs >= expectedUs - shortUs) return "";
    return "the audio ends at " + kzhost::secondsText(outcome.audioEndUs) + " of the " +
           (durationEstimated ? "estimated " : "") + kzhost::secondsText(durationUs) +
           " the container announces: the file is cut short";
}

}  // namespace kzdecode
