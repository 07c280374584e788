#pragma once

#include <cstddef>
#include <cstdint>

namespace kzdecode {

// Where a decoder's channels come from, which decides their order. The
// AAC decoder hands out more than two channels only on its FAAD2 path, in
// that library's order: the elements of the stream as they come (centre
// first for channel configurations 3 to 6).
struct ChannelOrigin {
    bool aacLibraryOrder = false;
    int channelConfiguration = 0;  // the AudioSpecificConfig's
};

// How the channels are written: the WAVE_FORMAT_EXTENSIBLE speaker mask
// and, when the decoder's order is not the one the mask implies, which
// decoded channel each written channel takes.
struct ChannelLayout {
    static constexpr int kMaxReordered = 6;
    int channels = 0;
    bool extensible = false;  // more than two channels
    uint32_t mask = 0;        // 0: no speaker positions
    bool reorders = false;
    uint8_t source[kMaxReordered] = {};
};

ChannelLayout channelLayoutFor(const ChannelOrigin& origin, int channels);

// Writes `frames` frames of `in` to `out` in the layout's order; `in` and
// `out` do not overlap.
void reorderFrames(const ChannelLayout& layout, const int16_t* in, int16_t* out, size_t frames);

}  // namespace kzdecode
