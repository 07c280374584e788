#pragma once

// A buffer's time as the extractor and the command speak of it: in
// microseconds, kNoTime when nothing tells it.

#include <cstdint>
#include <string>

namespace kzhost {

constexpr int64_t kNoTime = INT64_MIN;

// "12.345 s", or "an unknown time" for kNoTime: times in messages.
std::string secondsText(int64_t timeUs);

}  // namespace kzhost
