#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace android {

// Just enough of a string to compose CHECK_EQ messages.
class AString {
public:
    AString();
    AString(const char* s);  // NOLINT: implicit like the framework's

    AString& append(const char* s);
    AString& append(const AString& s);
    // Any integer, whatever its width on the target.
    template <typename T, typename = std::enable_if_t<std::is_integral<T>::value>>
    AString& append(T value) {
        if (std::is_signed<T>::value) return appendSigned(static_cast<int64_t>(value));
        return appendUnsigned(static_cast<uint64_t>(value));
    }

    const char* c_str() const { return mText.c_str(); }
    size_t size() const { return mText.size(); }

private:
    AString& appendSigned(int64_t value);
    AString& appendUnsigned(uint64_t value);

    std::string mText;
};

}  // namespace android
