#pragma once

#include <cstdint>
#include <string>

#include "framework/Errors.h"

namespace kzdecode {

enum ExitStatus {
    kExitSuccess = 0,
    kExitFailure = 1,
    kExitUsage = 2,
};

// "kzdecode: <message>" on stderr.
void printError(const std::string& message);

// A status as its number, its hexadecimal form and its name when it has one.
std::string describeStatus(android::status_t status);

// The final line: decoder, rate, channels, frames, seconds, speed.
std::string summaryText(const std::string& name, const std::string& component, int32_t sampleRate,
                        int32_t channels, int64_t frames, double wallSeconds);

}  // namespace kzdecode
