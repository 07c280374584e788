/*
 * Formats microsecond times for messages, testing for kNoTime before dividing: 12345000 gives
 * "12.345 s".
 */
#include "TrackTime.h"

#include <cstdio>

namespace kzhost {

std::string secondsText(int64_t timeUs) {
    if (timeUs == kNoTime) return "an unknown time";
    char text[32];
    snprintf(text, sizeof(text), "%.3f s", static_cast<double>(timeUs) / 1e6);
    return text;
}

}  // namespace kzhost
