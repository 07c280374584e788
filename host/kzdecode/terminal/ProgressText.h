#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kzdecode {

// Where one decode stands, for its progress line.
struct TrackProgress {
    int64_t positionUs = 0;   // the time of the latest output
    int64_t durationUs = 0;   // <= 0 when the track does not say
    bool estimated = false;   // the duration is a guess from the bit rate
    double mediaSeconds = 0;  // audio decoded so far, for the speed
    double wallSeconds = 0;   // since the decode began
};

// Where a run over many inputs stands, for its one progress line.
struct BatchProgress {
    size_t done = 0;  // finished, failed ones included
    size_t failed = 0;
    size_t total = 0;
    double mediaSeconds = 0;  // audio decoded so far, the running inputs' included
    double wallSeconds = 0;
};

// The line to draw in a terminal `width` columns wide: never wider than
// width - 1, so that the cursor never reaches the last column and the
// terminal never wraps; "" when not even a short form fits. A track with
// an estimated duration shows its position, the estimate marked with "~",
// and the speed, but no percentage and no bar: the estimate is often off by
// several percent, and a bar that stops at 96 % tells a falsehood.
std::string trackProgressText(int width, const TrackProgress& progress);
std::string batchProgressText(int width, const BatchProgress& progress);

}  // namespace kzdecode
