#include "aacdec/FaadFallback.h"

#include <neaacdec.h>

#include <cstring>

#include "framework/Log.h"

#define LOG_TAG "AACDecoder"

namespace android {

namespace {

// Frames of more channels than this are not delivered (the output buffer
// holds six channels of 2048 samples).
constexpr unsigned kMaxChannels = 6;
// Error code given to a frame refused for its channel count.
constexpr unsigned char kTooManyChannelsError = 255;

// Twice the sample count, cut to whole frames of the reported channel count
// when that would not fit the output buffer.
uint32_t outputBytesWithin(uint32_t samples, uint32_t channels, size_t capacity) {
    const uint64_t bytes = 2 * static_cast<uint64_t>(samples);
    if (bytes <= capacity) return static_cast<uint32_t>(bytes);
    const size_t frameBytes = 2 * static_cast<size_t>(channels ? channels : 1);
    return static_cast<uint32_t>(capacity / frameBytes * frameBytes);
}

}  // namespace

bool faadOpen(const uint8_t* config, size_t length, void** handle, uint32_t* sampleRate,
              uint32_t* channels) {
    NeAACDecGetCapabilities();
    NeAACDecHandle decoder = NeAACDecOpen();
    *handle = decoder;
    if (decoder == nullptr) return false;
    // The library's defaults hold: 16-bit interleaved output, no downmix.
    NeAACDecConfigurationPtr configuration = NeAACDecGetCurrentConfiguration(decoder);
    NeAACDecSetConfiguration(decoder, configuration);

    unsigned long rate = 0;
    unsigned char count = 0;
    if (NeAACDecInit2(decoder, const_cast<unsigned char*>(config),
                      static_cast<unsigned long>(length), &rate, &count) != 0) {
        return false;
    }
    // Time stamps divide by the rate: a stream without one is not playable.
    if (rate == 0 || count == 0) return false;
    *sampleRate = static_cast<uint32_t>(rate);
    *channels = count;
    return true;
}

void faadDecodeFrame(void* handle, const uint8_t* input, size_t length, uint8_t* output,
                     size_t capacity, tFaadFrame* frame) {
    NeAACDecFrameInfo info;
    memset(&info, 0, sizeof(info));
    void* samples =
        NeAACDecDecode(static_cast<NeAACDecHandle>(handle), &info,
                       const_cast<unsigned char*>(input), static_cast<unsigned long>(length));

    unsigned char error = info.error;
    if (info.channels > kMaxChannels) {
        __android_log_print(KZ_LOG_WARN, LOG_TAG, "Now do not support channels > 6.\n");
        error = kTooManyChannelsError;
    }

    frame->consumedBytes = static_cast<uint32_t>(info.bytesconsumed);
    frame->samples = static_cast<uint32_t>(info.samples);
    frame->channels = info.channels;
    frame->outputBytes = outputBytesWithin(frame->samples, frame->channels, capacity);

    if (error != 0) {
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, "NeAACDecDecode error: error = %d.\n", error);
        frame->status = kFaadFrameFailed;
        return;
    }
    frame->status = 0;
    if (frame->samples != 0) {
        memcpy(output, samples, frame->outputBytes);
        __android_log_print(KZ_LOG_INFO, LOG_TAG, "--->copy outputdata len %d",
                            static_cast<int>(frame->outputBytes));
    }
}

uint32_t faadSamplesPerChannel(const tFaadFrame& frame) {
    // One- and two-channel streams are delivered as two channels. Streams of
    // more channels count per channel, also those whose frames are replaced
    // by silence, so that their time stamps keep pace with the stream.
    if (frame.channels >= 3) return frame.samples / frame.channels;
    return frame.samples / 2;
}

void faadClose(void* handle) {
    if (handle != nullptr) NeAACDecClose(static_cast<NeAACDecHandle>(handle));
}

}  // namespace android
