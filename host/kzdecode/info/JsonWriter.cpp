/*
 * Builds an indented JSON document by appending to one string as the calls come in. Every value
 * and key first passes through beginValue(), which places commas, line breaks and indentation from
 * two pieces of state: a stack with one flag per open object or array, and a mark that a key was
 * just written. Nothing checks the calls, so the caller must pair each begin with its end and
 * write a key before each value in an object.
 */
#include "JsonWriter.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace kzdecode {

namespace {

const char kReplacement[] = "\\ufffd";

// The length of the well-formed UTF-8 sequence at `p` (at most `left`
// bytes), 0 when there is none: overlong forms, surrogates and values past
// U+10FFFF are not well formed.
size_t utf8Length(const unsigned char* p, size_t left) {
    size_t length;
    uint32_t least;
    if (p[0] >= 0xf0 && p[0] <= 0xf4) {
        length = 4;
        least = 0x10000;
    } else if (p[0] >= 0xe0) {
        length = 3;
        least = 0x800;
    } else if (p[0] >= 0xc2 && p[0] <= 0xdf) {
        length = 2;
        least = 0x80;
    } else {
        return 0;
    }
    // The three-byte branch also lets 0xf5 to 0xff in; they are turned away here, as is a sequence
    // cut off by the end of the text.
    if (length > left || p[0] > 0xf4) return 0;
    // Keeps the lead byte's payload bits: for e2 82 ac the mask is 0x0f, and the code grows from
    // 0x2 over 0x82 to 0x20ac.
    uint32_t code = p[0] & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3f);
    }
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    return code < least || code > 0x10ffff || surrogate ? 0 : length;
}

}  // namespace

void JsonWriter::beginValue() {
    // The key has already placed the comma and indentation, so its value stays on the same line.
    if (mAfterKey) {
        mAfterKey = false;
        return;
    }
    if (!mHoldsValue.empty()) {
        if (mHoldsValue.back()) mOut += ',';
        mHoldsValue.back() = true;
        mOut += '\n' + std::string(2 * mHoldsValue.size(), ' ');
    }
}

void JsonWriter::open(char bracket) {
    // Must run before the push, as the bracket is still a value of the enclosing container.
    beginValue();
    mOut += bracket;
    mHoldsValue.push_back(false);
}

void JsonWriter::close(char bracket) {
    // Needs an open container. The pop comes before the indentation, which lines the bracket up
    // with its parent's level; an empty container closes on the same line, as "[]".
    const bool heldValue = mHoldsValue.back();
    mHoldsValue.pop_back();
    if (heldValue) mOut += '\n' + std::string(2 * mHoldsValue.size(), ' ');
    mOut += bracket;
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(const std::string& name) {
    beginValue();
    // Not string(), which would call beginValue() again and add a second separator.
    quoted(name);
    mOut += ": ";
    mAfterKey = true;
}

void JsonWriter::string(const std::string& value) {
    beginValue();
    quoted(value);
}

void JsonWriter::integer(int64_t value) {
    beginValue();
    mOut += std::to_string(value);
}

void JsonWriter::number(double value) {
    beginValue();
    // JSON has no infinities or NaN.
    if (!std::isfinite(value)) {
        mOut += "null";
        return;
    }
    char text[40];
    snprintf(text, sizeof(text), "%.6f", value);
    mOut += text;
}

void JsonWriter::boolean(bool value) {
    beginValue();
    mOut += value ? "true" : "false";
}

void JsonWriter::null() {
    beginValue();
    mOut += "null";
}

void JsonWriter::string(const std::string& name, const std::string& value) {
    key(name);
    string(value);
}

void JsonWriter::integer(const std::string& name, int64_t value) {
    key(name);
    integer(value);
}

void JsonWriter::boolean(const std::string& name, bool value) {
    key(name);
    boolean(value);
}

// The member is written either way, so readers find the key with null as its value.
void JsonWriter::stringOrNull(const std::string& name, const std::string& value) {
    key(name);
    if (value.empty()) {
        null();
    } else {
        string(value);
    }
}

// The newline goes on a copy; the document itself is unchanged.
std::string JsonWriter::text() const { return mOut + "\n"; }

void JsonWriter::quoted(const std::string& value) {
    mOut += '"';
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    for (size_t i = 0; i < value.size();) {
        const unsigned char c = bytes[i];
        if (c == '"' || c == '\\') {
            mOut += '\\';
            mOut += static_cast<char>(c);
        } else if (c == '\n') {
            mOut += "\\n";
        } else if (c == '\t') {
            mOut += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            mOut += escaped;
        } else if (c >= 0x80) {
            const size_t length = utf8Length(bytes + i, value.size() - i);
            if (length == 0) {
                // Skips one byte only, so that a valid character right after a bad byte survives.
                // A text ending in e2 82 gets two replacements.
                mOut += kReplacement;
                ++i;
                continue;
            }
            mOut.append(value, i, length);
            i += length;
            continue;
        } else {
            mOut += static_cast<char>(c);
        }
        ++i;
    }
    mOut += '"';
}

}  // namespace kzdecode
