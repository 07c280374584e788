/*
 * Words the program's messages: errors go straight to stderr, while statuses and the closing
 * summary are returned as strings for the caller to print.
 */
#include "Report.h"

#include <cinttypes>
#include <cstdio>

namespace kzdecode {

namespace {

struct StatusName {
    android::status_t status;
    const char* name;
};

const StatusName kStatusNames[] = {
    {android::OK, "OK"},
    {android::ERROR_UNSUPPORTED, "ERROR_UNSUPPORTED"},
    {android::ERROR_END_OF_STREAM, "ERROR_END_OF_STREAM"},
    {android::INFO_FORMAT_CHANGED, "INFO_FORMAT_CHANGED"},
    {android::UNKNOWN_ERROR, "UNKNOWN_ERROR"},
};

}  // namespace

void printError(const std::string& message) { fprintf(stderr, "kzdecode: %s\n", message.c_str()); }

// A status without a row shows its numbers alone: -5 becomes "status -5 (0xfffffffb)". The cast to
// unsigned gives the hexadecimal form its two's complement digits.
std::string describeStatus(android::status_t status) {
    char text[80];
    const char* name = nullptr;
    for (const StatusName& row : kStatusNames) {
        if (row.status == status) name = row.name;
    }
    snprintf(text, sizeof(text), "status %d (0x%08x%s%s)", status, static_cast<unsigned>(status),
             name ? " " : "", name ? name : "");
    return text;
}

// A rate or wall time of 0 or less yields 0 instead of a division by zero. 441000 frames at 44100
// Hz are 10.000 s; decoded in 0.5 s, that is 20.0x. Text beyond 399 characters is cut.
std::string summaryText(const std::string& name, const std::string& component, int32_t sampleRate,
                        int32_t channels, int64_t frames, double wallSeconds) {
    const double seconds = sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0.0;
    const double speed = wallSeconds > 0 ? seconds / wallSeconds : 0.0;
    char text[400];
    snprintf(text, sizeof(text),
             "%s (%s): %d Hz, %d ch, %" PRId64 " frames, %.3f s, %.1fx real time", name.c_str(),
             component.c_str(), sampleRate, channels, frames, seconds, speed);
    return text;
}

}  // namespace kzdecode
