#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/AString.h"
#include "framework/Log.h"

// Precondition checks that stop the process. The message names the source
// as the device build names it, so each decoder passes its own path
// (KZ_CHECK_SOURCE, without extension) and the line of each check, and its
// log tag (LOG_TAG, which may be null).
//
//   CHECK_AT(106, !mStarted)
//     -> "!(!mStarted)", "<source>:106 CHECK(!mStarted) failed."
//   CHECK_EQ_AT(273, "CHECK_EQ( a(),(status_t)OK)", a(), (status_t)OK)
//     -> null condition, "<source>:273 CHECK_EQ( a(),(status_t)OK) failed: x vs. 0"

namespace kzcheck {

// Inline, so that a decoder built on these checks calls the log's assert
// alone, which every framework offers.
[[noreturn]] inline void failed(const char* tag, const char* cond, const char* source, int line,
                                const char* exprText) {
    char message[512];
    snprintf(message, sizeof(message), "%s:%d CHECK(%s) failed.", source, line, exprText);
    __android_log_assert(cond, tag, "%s", message);
}

[[noreturn]] inline void failedEq(const char* tag, const char* source, int line,
                                  const char* checkText, const android::AString& lhs,
                                  const android::AString& rhs) {
    char message[512];
    snprintf(message, sizeof(message), "%s:%d %s failed: %s vs. %s", source, line, checkText,
             lhs.c_str(), rhs.c_str());
    __android_log_assert(nullptr, tag, "%s", message);
}

template <typename T>
android::AString toText(const T& value) {
    android::AString s;
    s.append(value);
    return s;
}

}  // namespace kzcheck

#define CHECK_AT(line, expr)                                                          \
    do {                                                                              \
        if (!(expr)) {                                                                \
            ::kzcheck::failed(LOG_TAG, "!(" #expr ")", KZ_CHECK_SOURCE, line, #expr); \
        }                                                                             \
    } while (0)

#define CHECK_EQ_AT(line, checkText, a, b)                                               \
    do {                                                                                 \
        const auto kz_lhs_ = (a);                                                        \
        const auto kz_rhs_ = (b);                                                        \
        if (!(kz_lhs_ == kz_rhs_)) {                                                     \
            ::kzcheck::failedEq(LOG_TAG, KZ_CHECK_SOURCE, line, checkText,               \
                                ::kzcheck::toText(kz_lhs_), ::kzcheck::toText(kz_rhs_)); \
        }                                                                                \
    } while (0)
