/*
 * Appends everything to one std::string; integers are first printed into a stack buffer, then go
 * through the C string overload, which ignores null.
 */
#include "framework/AString.h"

#include <cinttypes>
#include <cstdio>

namespace android {

AString::AString() = default;

AString::AString(const char* s) : mText(s ? s : "") {}

AString& AString::append(const char* s) {
    if (s) mText += s;
    return *this;
}

AString& AString::append(const AString& s) {
    mText += s.mText;
    return *this;
}

AString& AString::appendSigned(int64_t value) {
    // The longest value, INT64_MIN, takes 20 characters plus the terminator.
    char text[24];
    snprintf(text, sizeof(text), "%" PRId64, value);
    return append(text);
}

AString& AString::appendUnsigned(uint64_t value) {
    char text[24];
    snprintf(text, sizeof(text), "%" PRIu64, value);
    return append(text);
}

}  // namespace android
