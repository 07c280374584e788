/*
 * Builds the progress texts for one track and for a batch, without any terminal access or state.
 * Each function formats several versions of its text, longest first, and firstFitting() picks the
 * first that fits in one column less than the width. Only a track with a known, exact duration
 * goes on to withBar(), which spends the columns left over on a bar.
 */
#include "ProgressText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

namespace kzdecode {

namespace {

// The widest bar drawn, whatever the terminal's width.
constexpr int kLongestBar = 40;
// A bar narrower than this tells nothing and is left out.
constexpr int kShortestBar = 5;

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatted(const char* format, ...) {
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut at 159 characters, never written past the array.
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return text;
}

double speedOf(double mediaSeconds, double wallSeconds) {
    return wallSeconds > 0 ? mediaSeconds / wallSeconds : 0.0;
}

// The first of the forms, longest first, that fits in `room` columns.
std::string firstFitting(size_t room, std::initializer_list<std::string> forms) {
    for (const std::string& form : forms) {
        if (form.size() <= room) return form;
    }
    return "";
}

// The 3 covers the brackets and the space. With room 79 and a 26-character tail, 50 columns
// remain, capped to 40; fraction 0.42 then fills 16 and leaves 24 dots. The fraction must lie in 0
// to 1, or one of the two counts goes negative and wraps to a huge size.
std::string withBar(int room, double fraction, const std::string& tail) {
    const int barWidth = std::min(kLongestBar, room - static_cast<int>(tail.size()) - 3);
    if (barWidth < kShortestBar) return tail;
    const int filled = static_cast<int>(fraction * barWidth);
    std::string bar = "[";
    bar.append(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(barWidth - filled), '.');
    return bar + "] " + tail;
}

}  // namespace

std::string trackProgressText(int width, const TrackProgress& progress) {
    const int room = width - 1;
    if (room <= 0) return "";
    const double seconds = static_cast<double>(progress.positionUs) / 1e6;
    const double total = static_cast<double>(progress.durationUs) / 1e6;
    const double speed = speedOf(progress.mediaSeconds, progress.wallSeconds);
    const size_t fits = static_cast<size_t>(room);
    if (progress.durationUs <= 0) {
        return firstFitting(
            fits, {formatted("%.1f s, %.1fx", seconds, speed), formatted("%.1f s", seconds)});
    }
    if (progress.estimated) {
        return firstFitting(
            fits, {formatted("%.1f s of ~%.0f s, %.1fx", seconds, total, speed),
                   formatted("%.1f s, %.1fx", seconds, speed), formatted("%.1f s", seconds)});
    }
    // A position may run past the stated duration; the clamp keeps the bar and the percentage
    // within bounds.
    const double fraction = std::clamp(seconds / total, 0.0, 1.0);
    // Truncated, not rounded, so 99.9 % shows as 99.
    const int percent = static_cast<int>(fraction * 100);
    const std::string tail =
        firstFitting(fits, {formatted("%3d%% %.1f / %.1f s, %.1fx", percent, seconds, total, speed),
                            formatted("%3d%% %.1fx", percent, speed), formatted("%d%%", percent)});
    return tail.empty() ? tail : withBar(room, fraction, tail);
}

std::string batchProgressText(int width, const BatchProgress& progress) {
    // Also keeps width - 1 from going negative, which as a size_t would let the longest form
    // through.
    if (width <= 1) return "";
    const double speed = speedOf(progress.mediaSeconds, progress.wallSeconds);
    return firstFitting(
        static_cast<size_t>(width - 1),
        {formatted("%zu/%zu files, %zu failed, %.1f s of audio, %.1fx", progress.done,
                   progress.total, progress.failed, progress.mediaSeconds, speed),
         formatted("%zu/%zu files, %zu failed, %.1fx", progress.done, progress.total,
                   progress.failed, speed),
         formatted("%zu/%zu, %zu failed", progress.done, progress.total, progress.failed),
         formatted("%zu/%zu", progress.done, progress.total)});
}

}  // namespace kzdecode
