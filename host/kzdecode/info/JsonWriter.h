#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kzdecode {

// Builds one JSON document, indented two spaces a level. Strings are
// escaped, and bytes that are not UTF-8 (a file name may hold any) become
// U+FFFD, so that the document always parses.
class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the current object.
    void key(const std::string& name);
    void string(const std::string& value);
    void integer(int64_t value);
    void number(double value);
    void boolean(bool value);
    void null();
    // A member of the current object: its name, then its value.
    void string(const std::string& name, const std::string& value);
    void integer(const std::string& name, int64_t value);
    void boolean(const std::string& name, bool value);
    // The value, or null when the text is empty.
    void stringOrNull(const std::string& name, const std::string& value);

    // The document, with a final newline once every object and array is closed.
    std::string text() const;

private:
    // Starts a value: a comma after the previous one, a new line.
    void beginValue();
    void open(char bracket);
    void close(char bracket);
    void quoted(const std::string& value);

    std::string mOut;
    // One entry per open object or array: whether it holds a value yet.
    std::vector<bool> mHoldsValue;
    bool mAfterKey = false;
};

}  // namespace kzdecode
