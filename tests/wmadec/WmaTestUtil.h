/*
 * Builds the little-endian byte strings that WMA tests feed to a decoder and counts lines in its
 * trace text. A packet gets its length word from payload, while DecoderInfo lays out a codec
 * header from its fields, with le16 and le32 encoding the numbers. Everything works on values and
 * keeps no shared state, so calls can come in any order.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "TestBytes.h"

namespace kztest {

inline Bytes le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

inline Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// One payload as the track hands it over: its 4-byte little-endian length,
// then its bytes.
inline Bytes payload(const Bytes& body) {
    const uint32_t n = static_cast<uint32_t>(body.size());
    Bytes b(4 + body.size());
    b[0] = uint8_t(n);
    b[1] = uint8_t(n >> 8);
    b[2] = uint8_t(n >> 16);
    b[3] = uint8_t(n >> 24);
    std::copy(body.begin(), body.end(), b.begin() + 4);
    return b;
}

// The decoder's trace lines saying which times stamp its output.
constexpr char kCoreTimesLine[] = "--->time stamps from the core's PCM times\n";
constexpr char kInputTimesLine[] = "--->time stamps from the input times\n";

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
inline size_t occurrences(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

inline Bytes concat2(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Decoder information: an 18-byte WAVEFORMATEX header and the codec bytes.
struct DecoderInfo {
    uint16_t tag = 0x0161;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint32_t avgBytesPerSec = 16000;
    uint16_t blockAlign = 2230;
    uint16_t bitsPerSample = 16;
    uint16_t encodeOpt = 0x000f;
    uint32_t channelMask = 0;  // tags 0x0162 and 0x0163
    size_t length = 0;         // 0: the tag's usual size

    Bytes bytes() const {
        Bytes b;
        auto put = [&b](const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); };
        put(le16(tag));
        put(le16(channels));
        put(le32(rate));
        put(le32(avgBytesPerSec));
        put(le16(blockAlign));
        put(le16(bitsPerSample));
        b.resize(36, 0);
        const bool later = tag == 0x0162 || tag == 0x0163;
        const size_t usual = tag == 0x0160 ? 22 : tag == 0x0161 ? 28 : 36;
        // Bytes 16 and 17 give the size of what follows the 18-byte header: 4 for tag 0x0160, 10
        // for 0x0161 and 18 for the others.
        b[16] = uint8_t(usual - 18);
        const size_t optAt = tag == 0x0160 ? 20 : tag == 0x0161 ? 22 : 32;
        b[optAt] = uint8_t(encodeOpt);
        b[optAt + 1] = uint8_t(encodeOpt >> 8);
        if (later) {
            const Bytes mask = le32(channelMask);
            std::copy(mask.begin(), mask.end(), b.begin() + 20);
        }
        // A smaller length cuts the finished layout and a larger one pads it with zeros; the size
        // in byte 16 stays the tag's usual one.
        b.resize(length ? length : usual, 0);
        return b;
    }
};

}  // namespace kztest
