#pragma once

#include <cstdint>

namespace android {

typedef int32_t status_t;

// Statuses exchanged between the framework, sources and decoders.
enum : status_t {
    OK = 0,
    ERROR_UNSUPPORTED = -1010,
    ERROR_END_OF_STREAM = -1011,
    INFO_FORMAT_CHANGED = -1012,
    UNKNOWN_ERROR = static_cast<status_t>(0x80000000u),
};

}  // namespace android
