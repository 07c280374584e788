/*
 * Formats printf-style messages into a 1024-byte stack buffer, cutting longer ones, and passes
 * them to one process-wide sink, or to stderr when no sink is set. The sink and its cookie change
 * together under gSinkLock; the level and the assert hook are atomics used without it. An
 * assertion bypasses the sink: it calls the hook, writes to stderr and aborts.
 */
#include "framework/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::atomic<int> gMinPriority{KZ_LOG_WARN};
std::mutex gSinkLock;
kzlog::Sink gSink = nullptr;
void* gSinkCookie = nullptr;
std::atomic<kzlog::AssertHook> gAssertHook{nullptr};

char priorityLetter(int prio) {
    static const char kLetters[] = "??VDIWEF";
    return (prio >= 0 && prio < 8) ? kLetters[prio] : '?';
}

void emit(int prio, const char* tag, const char* message) {
    // Held during the sink call, so the sink must not log or call setSink: the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(gSinkLock);
    if (gSink) {
        gSink(prio, tag, message, gSinkCookie);
        return;
    }
    // The level filters stderr only; a sink receives every priority.
    if (prio < gMinPriority.load()) return;
    // Some messages carry their own line end; a log line has exactly one.
    const size_t length = strlen(message);
    // "abc\n" gives 3. The length test keeps an empty message from reading before its start.
    const int shown =
        static_cast<int>(length > 0 && message[length - 1] == '\n' ? length - 1 : length);
    fprintf(stderr, "%c/%s: %.*s\n", priorityLetter(prio), tag ? tag : "", shown, message);
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    char message[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(message, sizeof(message), fmt, args);
    va_end(args);
    emit(prio, tag, message);
    return 1;
}

extern "C" void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...) {
    char message[1024];
    if (fmt) {
        va_list args;
        va_start(args, fmt);
        vsnprintf(message, sizeof(message), fmt, args);
        va_end(args);
    } else {
        snprintf(message, sizeof(message), "Assertion failed: %s", cond ? cond : "");
    }
    // cond may be null here, and a hook that returns does not prevent the abort.
    if (kzlog::AssertHook hook = gAssertHook.load()) hook(cond, tag, message);
    // A fatal line always reaches stderr, whatever the sink and level.
    fprintf(stderr, "F/%s: %s\n", tag ? tag : "", message);
    fflush(stderr);
    abort();
}

namespace kzlog {

void setMinPriority(int prio) { gMinPriority.store(prio); }

int minPriority() { return gMinPriority.load(); }

void setSink(Sink sink, void* cookie) {
    std::lock_guard<std::mutex> lock(gSinkLock);
    gSink = sink;
    gSinkCookie = cookie;
}

void setAssertHook(AssertHook hook) { gAssertHook.store(hook); }

}  // namespace kzlog
