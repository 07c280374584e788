#pragma once

#include <cstddef>
#include <cstdint>

namespace kzdecode {

// Where a decoder's channels come from, which decides their order and
// their speakers. The AAC decoder hands out more than two channels only on
// its FAAD2 path, in that library's order: the elements of the stream as
// they come (centre first for channel configurations 3 to 6). The WAV
// decoder passes a file's channels through as they lie, on the speakers
// the file names.
struct ChannelOrigin {
    bool aacLibraryOrder = false;
    int channelConfiguration = 0;  // the AudioSpecificConfig's
    // The speakers the track's container names for its channels (0: none),
    // and how many channels it has: the mask holds while the decoder hands
    // out as many.
    uint32_t trackMask = 0;
    int trackChannels = 0;
};

// How the channels are written: the WAVE_FORMAT_EXTENSIBLE speaker mask
// and, when the decoder's order is not the one the mask implies, which
// decoded channel each written channel takes.
struct ChannelLayout {
    static constexpr int kMaxReordered = 6;
    int channels = 0;
    // More than two channels, or one or two on other speakers than a plain
    // file implies.
    bool extensible = false;
    uint32_t mask = 0;  // extensible only; 0: no speaker positions
    bool reorders = false;
    uint8_t source[kMaxReordered] = {};
};

ChannelLayout channelLayoutFor(const ChannelOrigin& origin, int channels);

// Writes `frames` frames of `in` to `out` in the layout's order; `in` and
// `out` do not overlap.
void reorderFrames(const ChannelLayout& layout, const int16_t* in, int16_t* out, size_t frames);

}  // namespace kzdecode
