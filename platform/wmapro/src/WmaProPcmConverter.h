#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

struct SwrContext;

// Turns decoded frames (any sample format and channel layout) into
// interleaved signed 16-bit PCM of at most two channels at the same rate:
// mono and stereo keep their channels, wider layouts get the standard
// stereo downmix. Samples are rounded and clipped to 16 bits.
class WmaProPcmConverter {
public:
    WmaProPcmConverter() = default;
    ~WmaProPcmConverter();

    // Prepares conversion from frames of this shape. False when the shape
    // cannot be converted (no channels, unknown format, no memory).
    bool configure(const AVChannelLayout& layout, AVSampleFormat format, int sampleRate);
    // True when frames of this shape need no new configure.
    bool matches(const AVChannelLayout& layout, AVSampleFormat format, int sampleRate) const;

    // Channels of the PCM written: 1 or 2; 0 before configure.
    int outputChannels() const { return mOutputChannels; }

    // Converts the first min(frames, roomFrames) frames of `planes` (one
    // plane per channel for planar formats, one plane otherwise) into
    // `out`. Returns the frames written.
    int convert(const uint8_t* const* planes, int frames, int16_t* out, int roomFrames);

private:
    WmaProPcmConverter(const WmaProPcmConverter&) = delete;
    WmaProPcmConverter& operator=(const WmaProPcmConverter&) = delete;

    SwrContext* mSwr = nullptr;
    AVChannelLayout mLayout = {};
    AVSampleFormat mFormat = AV_SAMPLE_FMT_NONE;
    int mSampleRate = 0;
    int mOutputChannels = 0;
};
