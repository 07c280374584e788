#pragma once

#include <cstdint>

namespace kzdecode {

// A one-line progress bar on stderr, drawn only when stderr is a terminal:
// the position of the latest output against the track's duration.
class Progress {
public:
    // durationUs <= 0 shows the position alone.
    Progress(bool enabled, int64_t durationUs);

    void update(int64_t positionUs);
    // Clears the bar so that the next line starts clean.
    void finish();

private:
    bool mEnabled;
    int64_t mDurationUs;
    int64_t mLastDrawnTenths;
    bool mDrawn;
};

}  // namespace kzdecode
