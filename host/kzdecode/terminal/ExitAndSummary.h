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

// "kzdecode: <message>" on stderr, its control characters escaped.
void printError(const std::string& message);

// The text with every control character as "\xNN": a file's name can hold
// any byte, and a raw escape sequence or line end would rewrite the
// terminal or forge a line.
std::string printable(const std::string& text);

// What a decoder's failing status means, in the user's terms ("it does not
// support this stream").
std::string statusMeaning(android::status_t status);

// The final line: decoder, rate, channels, frames, seconds, speed.
std::string summaryText(const std::string& name, const std::string& component, int32_t sampleRate,
                        int32_t channels, int64_t frames, double wallSeconds);

}  // namespace kzdecode
