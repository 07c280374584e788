#pragma once

// Surgery on the ISO boxes of an MP4 file made by ffmpeg, whose sample data
// lies before the moov box: boxes inside moov change size without moving
// any sample, so only the sizes of their parents need mending.

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "FileBytes.h"

namespace kzhost_test {

inline Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline uint32_t be32At(const Bytes& file, size_t at) {
    return (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) |
           (uint32_t{file[at + 2]} << 8) | file[at + 3];
}

inline Bytes be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// A box: its 32-bit size, type and body.
inline Bytes box(const char* type, const Bytes& body) {
    return joined({be32(static_cast<uint32_t>(8 + body.size())), Bytes(type, type + 4), body});
}

// The offset of the box of `type` among the siblings in [from, to).
inline size_t findBox(const Bytes& file, size_t from, size_t to, const char* type) {
    while (from + 8 <= to) {
        const size_t size = be32At(file, from);
        if (size < 8 || from + size > to) return std::string::npos;
        if (memcmp(&file[from + 4], type, 4) == 0) return from;
        from += size;
    }
    return std::string::npos;
}

// The offset of the box at `path` from the top level (npos when absent),
// with the offsets of its parents. Children start behind a box's header,
// behind the entry count of stsd, and behind the 28 fixed bytes of an
// audio sample entry.
inline size_t boxAt(const Bytes& file, std::initializer_list<const char*> path,
                    std::vector<size_t>* parents) {
    size_t from = 0, to = file.size();
    size_t at = std::string::npos;
    for (const char* type : path) {
        if (at != std::string::npos) {
            parents->push_back(at);
            const char* parent = reinterpret_cast<const char*>(&file[at + 4]);
            from = at + (memcmp(parent, "stsd", 4) == 0   ? 16
                         : memcmp(parent, "mp4a", 4) == 0 ? 36
                                                          : 8);
            to = at + be32At(file, at);
        }
        at = findBox(file, from, to, type);
        if (at == std::string::npos) return at;
    }
    return at;
}

inline Bytes boxBytes(const Bytes& file, size_t at) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(at + be32At(file, at)));
}

// `file` with the box at `path` replaced by `replacement`; empty when there
// is no such box.
inline Bytes replaceBox(const Bytes& file, std::initializer_list<const char*> path,
                        const Bytes& replacement) {
    std::vector<size_t> parents;
    const size_t at = boxAt(file, path, &parents);
    if (at == std::string::npos) return {};
    const uint32_t oldSize = be32At(file, at);
    Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), replacement.begin(), replacement.end());
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at + oldSize), file.end());
    for (size_t parent : parents) {
        const Bytes size =
            be32(be32At(out, parent) + static_cast<uint32_t>(replacement.size()) - oldSize);
        std::copy(size.begin(), size.end(), out.begin() + static_cast<std::ptrdiff_t>(parent));
    }
    return out;
}

// An MPEG-4 descriptor with its size in the 4-byte expandable form.
inline Bytes descriptor(uint8_t tag, const Bytes& payload) {
    const size_t n = payload.size();
    return joined({{tag, static_cast<uint8_t>(0x80 | (n >> 21)),
                    static_cast<uint8_t>(0x80 | ((n >> 14) & 0x7F)),
                    static_cast<uint8_t>(0x80 | ((n >> 7) & 0x7F)), static_cast<uint8_t>(n & 0x7F)},
                   payload});
}

// An esds box around the AudioSpecificConfig `config`.
inline Bytes esdsBox(const Bytes& config) {
    const Bytes decoderConfig = joined({{0x40, 0x15, 0, 0, 0}, Bytes(8, 0), descriptor(5, config)});
    const Bytes es = joined({{0, 1, 0}, descriptor(4, decoderConfig), descriptor(6, {2})});
    return box("esds", joined({{0, 0, 0, 0}, descriptor(3, es)}));
}

}  // namespace kzhost_test
