/*
 * Turns decoded frames into interleaved 16-bit mono or stereo through libswresample. configure
 * builds a context for one layout, sample format and rate, matches tells whether it still fits,
 * and convert yields nothing until configure has succeeded.
 */
#include "WmaProPcmConverter.h"

extern "C" {
#include <libswresample/swresample.h>
}

WmaProPcmConverter::~WmaProPcmConverter() {
    swr_free(&mSwr);
    av_channel_layout_uninit(&mLayout);
}

bool WmaProPcmConverter::matches(const AVChannelLayout& layout, AVSampleFormat format,
                                 int sampleRate) const {
    return mSwr != nullptr && format == mFormat && sampleRate == mSampleRate &&
           av_channel_layout_compare(&layout, &mLayout) == 0;
}

bool WmaProPcmConverter::configure(const AVChannelLayout& layout, AVSampleFormat format,
                                   int sampleRate) {
    // The old context goes first, so after a failed call mSwr is null and both matches and convert
    // refuse.
    swr_free(&mSwr);
    av_channel_layout_uninit(&mLayout);
    mOutputChannels = 0;
    if (layout.nb_channels < 1 || sampleRate < 1) return false;

    // A layout without named channels is taken as the usual one for its
    // channel count, so that the downmix knows which channel is which.
    AVChannelLayout in = {};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&in, layout.nb_channels);
    } else if (av_channel_layout_copy(&in, &layout) < 0) {
        return false;
    }
    AVChannelLayout out = {};
    // Six channels give stereo output, one channel stays mono.
    av_channel_layout_default(&out, in.nb_channels >= 2 ? 2 : 1);

    int err = swr_alloc_set_opts2(&mSwr, &out, AV_SAMPLE_FMT_S16, sampleRate, &in, format,
                                  sampleRate, 0, nullptr);
    if (err >= 0) err = swr_init(mSwr);
    av_channel_layout_uninit(&in);
    if (err < 0) {
        swr_free(&mSwr);
        return false;
    }
    // Keeps the layout as it was given, not the substituted one, because matches compares later
    // frames with it.
    if (av_channel_layout_copy(&mLayout, &layout) < 0) {
        swr_free(&mSwr);
        return false;
    }
    mFormat = format;
    mSampleRate = sampleRate;
    mOutputChannels = out.nb_channels;
    return true;
}

int WmaProPcmConverter::convert(const uint8_t* const* planes, int frames, int16_t* out,
                                int roomFrames) {
    if (mSwr == nullptr || frames <= 0 || roomFrames <= 0) return 0;
    // Frames beyond the room are never passed in, so they are dropped rather than buffered in the
    // context: of 1000 frames with room for 600, 600 are converted.
    const int count = frames < roomFrames ? frames : roomFrames;
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out)};
    // Input and output rates are equal, so every input frame comes out at once.
    const int written =
        swr_convert(mSwr, outPlanes, count, const_cast<const uint8_t**>(planes), count);
    return written > 0 ? written : 0;
}
