/*
 * Words a decode's results for the terminal: statuses become phrases, figures become one summary
 * line, and errors go to stderr with control characters escaped.
 */
#include "ExitAndSummary.h"

#include <cinttypes>
#include <cstdio>

namespace kzdecode {

namespace {

// What a decoder's status means to the person who ran the decode.
struct StatusMeaning {
    android::status_t status;
    const char* meaning;
};

const StatusMeaning kStatusMeanings[] = {
    {android::ERROR_UNSUPPORTED, "it does not support this stream"},
    {android::ERROR_END_OF_STREAM, "it found no audio in the stream"},
    {android::UNKNOWN_ERROR, "the stream is damaged, or of a kind it cannot decode"},
};

}  // namespace

void printError(const std::string& message) {
    fprintf(stderr, "kzdecode: %s\n", printable(message).c_str());
}

std::string statusMeaning(android::status_t status) {
    for (const StatusMeaning& row : kStatusMeanings) {
        if (row.status == status) return row.meaning;
    }
    // Reached by a status without a row in the table.
    return "it reported an error";
}

std::string printable(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would compare as negative and be escaped; as
        // unsigned they pass, which keeps UTF-8 names readable.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
        } else {
            shown += "\\x";
            // Byte 0x1b gives the digits 1 and b, hence "\x1b".
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        }
    }
    return shown;
}

std::string summaryText(const std::string& name, const std::string& component, int32_t sampleRate,
                        int32_t channels, int64_t frames, double wallSeconds) {
    // 88200 frames at 44100 Hz decoded in 0.5 s give 2.000 s and 4.0x; a rate or wall time of zero
    // yields 0 instead of a division by zero.
    const double seconds = sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0.0;
    const double speed = wallSeconds > 0 ? seconds / wallSeconds : 0.0;
    char text[400];
    // Text beyond 399 characters is cut off.
    snprintf(text, sizeof(text),
             "%s (%s): %d Hz, %d ch, %" PRId64 " frames, %.3f s, %.1fx real time", name.c_str(),
             component.c_str(), sampleRate, channels, frames, seconds, speed);
    return text;
}

}  // namespace kzdecode
