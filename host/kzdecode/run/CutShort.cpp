#include "CutShort.h"

#include <cmath>

#include "TrackTime.h"

namespace kzdecode {

namespace {

// How far the audio may end before the container's end with nothing
// missing, in frames: the longest buffer a decoder here hands out (2048),
// and as much again for the start-up frame a WMA decoder keeps back, whose
// audio the container counts (a WMA Pro file's whole decode ends 2059
// frames before its ASF duration, by every decoder).
constexpr int64_t kLongestDecoderBuffer = 2 * 2048;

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
