#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace android {

// Just enough of a string to compose CHECK_EQ messages.
class AString {
public:
    AString();
    AString(const char* s);  // NOLINT: implicit like the framework's

    AString& append(const char* s);
    AString& append(const AString& s);
    AString& append(int32_t value);
    AString& append(int64_t value);
    AString& append(uint32_t value);
    AString& append(uint64_t value);

    const char* c_str() const { return mText.c_str(); }
    size_t size() const { return mText.size(); }

private:
    std::string mText;
};

}  // namespace android
