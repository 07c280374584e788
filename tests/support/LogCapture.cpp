/*
 * Records framework log lines in memory and builds patterns for matching failed checks in death
 * tests. A LogCapture registers itself as the log sink for its lifetime, and its queries scan the
 * stored lines in arrival order. checkFailurePattern expects the condition line that
 * printAssertConditions makes the process print, so the two are used together.
 */
#include "LogCapture.h"

#include <cstdio>
#include <cstring>

#include "framework/Log.h"

namespace kztest {

LogCapture::LogCapture() {
    mLines.reserve(1024);
    // The sink is a static function, so the object travels as the cookie and must stay at this
    // address until the destructor detaches it.
    kzlog::setSink(&LogCapture::sink, this);
}

LogCapture::~LogCapture() { kzlog::setSink(nullptr, nullptr); }

void LogCapture::sink(int prio, const char* tag, const char* message, void* cookie) {
    static_cast<LogCapture*>(cookie)->mLines.push_back({prio, tag ? tag : "", message});
}

std::vector<std::string> LogCapture::withTag(const std::string& tag) const {
    std::vector<std::string> out;
    for (const LogLine& line : mLines) {
        if (line.tag == tag) out.push_back(std::to_string(line.prio) + " " + line.message);
    }
    return out;
}

bool LogCapture::contains(int prio, const std::string& tag, const std::string& message) const {
    for (const LogLine& line : mLines) {
        if (line.prio == prio && line.tag == tag && line.message == message) return true;
    }
    return false;
}

std::string checkFailurePattern(const char* tag, const char* source, int line, const char* cond,
                                const char* expr) {
    const std::string text = std::string("condition: ") + cond + "\nF/" + (tag ? tag : "") + ": " +
                             source + ":" + std::to_string(line) + " CHECK(" + expr + ") failed.";
    std::string pattern;
    for (char ch : text) {
        // A backslash goes before each special character, so "a.c:7 CHECK(x)" becomes "a\.c:7
        // CHECK\(x\)" and matches literally.
        if (strchr("()[]{}.*+?^$|\\", ch)) pattern += '\\';
        pattern += ch;
    }
    return pattern;
}

namespace {
void printCondition(const char* cond, const char*, const char*) {
    fprintf(stderr, "condition: %s\n", cond ? cond : "(null)");
}
}  // namespace

void printAssertConditions() { kzlog::setAssertHook(&printCondition); }

}  // namespace kztest
