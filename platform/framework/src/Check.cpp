/*
 * Formats the failure text in a stack buffer, cut to 511 characters if longer, and ends in the
 * fatal log call, which does not return.
 */
#include "framework/Check.h"

#include <cstdio>

namespace kzcheck {

void failed(const char* tag, const char* cond, const char* source, int line, const char* exprText) {
    char message[512];
    snprintf(message, sizeof(message), "%s:%d CHECK(%s) failed.", source, line, exprText);
    // Passed as an argument, not as the format, since expression text may contain a percent sign.
    __android_log_assert(cond, tag, "%s", message);
}

void failedEq(const char* tag, const char* source, int line, const char* checkText,
              const android::AString& lhs, const android::AString& rhs) {
    char message[512];
    snprintf(message, sizeof(message), "%s:%d %s failed: %s vs. %s", source, line, checkText,
             lhs.c_str(), rhs.c_str());
    __android_log_assert(nullptr, tag, "%s", message);
}

}  // namespace kzcheck
