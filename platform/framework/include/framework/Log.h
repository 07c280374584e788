#pragma once

#include <cstdarg>

// Log priorities the decoders use.
enum {
    KZ_LOG_DEBUG = 3,
    KZ_LOG_INFO = 4,
    KZ_LOG_WARN = 5,
    KZ_LOG_ERROR = 6,
    KZ_LOG_FATAL = 7,
};

extern "C" {

// One line per call, "<letter>/<tag>: <message>", to the current sink.
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// Logs the message (the condition when fmt is null) at fatal priority and aborts.
[[noreturn]] void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
}

namespace kzlog {

// Lines below this priority are dropped by the default stderr sink.
// Default: warnings and errors.
void setMinPriority(int prio);
int minPriority();

// A sink receives every line whatever the level; null restores stderr.
typedef void (*Sink)(int prio, const char* tag, const char* message, void* cookie);
void setSink(Sink sink, void* cookie);

// Called with the condition, tag and message of a failed assertion, before
// the process aborts.
typedef void (*AssertHook)(const char* cond, const char* tag, const char* message);
void setAssertHook(AssertHook hook);

}  // namespace kzlog
