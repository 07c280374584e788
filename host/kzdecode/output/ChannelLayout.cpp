#include "ChannelLayout.h"

namespace kzdecode {

namespace {

// Speaker bits of WAVE_FORMAT_EXTENSIBLE.
constexpr uint32_t kFrontLeft = 0x1;
constexpr uint32_t kFrontRight = 0x2;
constexpr uint32_t kFrontCentre = 0x4;
constexpr uint32_t kLowFrequency = 0x8;
constexpr uint32_t kBackLeft = 0x10;
constexpr uint32_t kBackRight = 0x20;
constexpr uint32_t kBackCentre = 0x100;
// The positions a mask can name.
constexpr int kSpeakerPositions = 18;

// The AAC channel configurations FAAD2 delivers in element order, and
// where each of them puts its speakers. A written WAVE file holds its
// channels in the order of the mask's bits.
struct AacLibraryLayout {
    int channelConfiguration;
    int channels;
    uint32_t mask;
    uint8_t source[ChannelLayout::kMaxReordered];  // decoded channel per written one
};

// Decoded orders: 3 C L R; 4 C L R Cs; 5 C L R Ls Rs; 6 C L R Ls Rs LFE.
const AacLibraryLayout kAacLibraryLayouts[] = {
    {3, 3, kFrontLeft | kFrontRight | kFrontCentre, {1, 2, 0}},
    {4, 4, kFrontLeft | kFrontRight | kFrontCentre | kBackCentre, {1, 2, 0, 3}},
    {5, 5, kFrontLeft | kFrontRight | kFrontCentre | kBackLeft | kBackRight, {1, 2, 0, 3, 4}},
    {6,
     6,
     kFrontLeft | kFrontRight | kFrontCentre | kLowFrequency | kBackLeft | kBackRight,
     {1, 2, 0, 5, 3, 4}},
};

// The speakers a plain (not extensible) WAVE file implies for its one or
// two channels.
uint32_t plainMask(int channels) { return channels == 1 ? kFrontCentre : kFrontLeft | kFrontRight; }

}  // namespace

ChannelLayout channelLayoutFor(const ChannelOrigin& origin, int channels) {
    ChannelLayout layout;
    layout.channels = channels;
    if (origin.trackMask != 0 && origin.trackChannels == channels) {
        layout.extensible = channels > 2 || origin.trackMask != plainMask(channels);
        if (layout.extensible) layout.mask = origin.trackMask;
        return layout;
    }
    layout.extensible = channels > 2;
    if (!layout.extensible) return layout;
    if (origin.aacLibraryOrder) {
        for (const AacLibraryLayout& row : kAacLibraryLayouts) {
            if (row.channelConfiguration != origin.channelConfiguration ||
                row.channels != channels) {
                continue;
            }
            layout.mask = row.mask;
            layout.reorders = true;
            for (int i = 0; i < channels; ++i) layout.source[i] = row.source[i];
            return layout;
        }
        // A layout from a program configuration: its speakers are not known.
        return layout;
    }
    // Channels of a stream that names no positions lie in the order of the
    // mask's bits, the first ones taken.
    if (channels <= kSpeakerPositions) layout.mask = (1u << channels) - 1;
    return layout;
}

void reorderFrames(const ChannelLayout& layout, const int16_t* in, int16_t* out, size_t frames) {
    const int channels = layout.channels;
    for (size_t frame = 0; frame < frames; ++frame) {
        for (int c = 0; c < channels; ++c) out[c] = in[layout.source[c]];
        in += channels;
        out += channels;
    }
}

}  // namespace kzdecode
