/*
 * Redraws one stderr line in place after a carriage return; finish() blanks it only if update()
 * drew something.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace kzdecode {

namespace {

constexpr int kBarWidth = 40;

}  // namespace

// Starting at -1 lets a first update at position 0 draw.
Progress::Progress(bool enabled, int64_t durationUs)
    : mEnabled(enabled && isatty(STDERR_FILENO)),
      mDurationUs(durationUs),
      mLastDrawnTenths(-1),
      mDrawn(false) {}

void Progress::update(int64_t positionUs) {
    if (!mEnabled) return;
    // Redraw once per tenth of a second of audio at most: the bar must not
    // cost the decode anything noticeable.
    const int64_t tenths = positionUs / 100000;
    if (tenths == mLastDrawnTenths) return;
    mLastDrawnTenths = tenths;
    mDrawn = true;
    const double seconds = static_cast<double>(positionUs) / 1e6;
    if (mDurationUs <= 0) {
        fprintf(stderr, "\r%10.1f s", seconds);
        return;
    }
    double fraction = static_cast<double>(positionUs) / static_cast<double>(mDurationUs);
    if (fraction < 0) fraction = 0;
    // Past the duration the bar stays at 100%.
    if (fraction > 1) fraction = 1;
    // 15 s of 60 s gives 0.25, so 10 of the 40 cells are filled.
    const int filled = static_cast<int>(fraction * kBarWidth);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    fprintf(stderr, "\r[%s] %3d%% %8.1f / %.1f s", bar, static_cast<int>(fraction * 100), seconds,
            static_cast<double>(mDurationUs) / 1e6);
}

void Progress::finish() {
    // The bar line is 61 columns plus the duration's digits, so 70 blanks cover up to nine
    // characters of it.
    if (mEnabled && mDrawn) fprintf(stderr, "\r%*s\r", kBarWidth + 30, "");
}

}  // namespace kzdecode
