#include "aacdec/FaadFrameDecoder.h"

#include <neaacdec.h>

#include <cstring>

#include "KzAudioDecoderLimits.h"
#include "framework/Log.h"

#define LOG_TAG "AACDecoder"

namespace android {

namespace {

// Error code given to a frame refused for its channel count.
constexpr unsigned char kTooManyChannelsError = 255;
// Status of a frame the library rejected or that had more than six channels.
constexpr int32_t kFaadFrameFailed = 10;

// Twice the sample count, cut to whole frames of the reported channel count
// when that would not fit the output buffer.
size_t outputBytesWithin(uint32_t samples, uint32_t channels, size_t capacity) {
    const uint64_t bytes = 2 * static_cast<uint64_t>(samples);
    if (bytes <= capacity) return static_cast<size_t>(bytes);
    const size_t frameBytes = 2 * static_cast<size_t>(channels ? channels : 1);
    return capacity / frameBytes * frameBytes;
}

// Output channels' worth of frames advanced by one decoded frame: one- and
// two-channel streams are delivered as two channels. Streams of more
// channels count per channel, also those whose frames are replaced by
// silence, so that their time stamps keep pace with the stream.
uint32_t samplesPerChannel(uint32_t samples, uint32_t channels) {
    if (channels >= 3) return samples / channels;
    return samples / 2;
}

}  // namespace

FaadFrameDecoder::FaadFrameDecoder() {
    NeAACDecGetCapabilities();
    mHandle = NeAACDecOpen();
}

FaadFrameDecoder::~FaadFrameDecoder() {
    if (mHandle != nullptr) NeAACDecClose(static_cast<NeAACDecHandle>(mHandle));
}

bool FaadFrameDecoder::configure(const uint8_t* config, size_t length, uint32_t* sampleRate,
                                 uint32_t* channels) {
    if (mHandle == nullptr) return false;
    NeAACDecHandle decoder = static_cast<NeAACDecHandle>(mHandle);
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

bool FaadFrameDecoder::decodeFrame(tAacDecoderExternal* ext, void*, size_t capacity,
                                   tAacFrame* frame) {
    NeAACDecFrameInfo info;
    memset(&info, 0, sizeof(info));
    void* samples = NeAACDecDecode(static_cast<NeAACDecHandle>(mHandle), &info,
                                   const_cast<unsigned char*>(ext->inputBuffer),
                                   static_cast<unsigned long>(ext->inputLength));

    unsigned char error = info.error;
    if (info.channels > kAacFaadMostChannels) {
        __android_log_print(KZ_LOG_WARN, LOG_TAG, "Now do not support channels > 6.\n");
        error = kTooManyChannelsError;
    }

    const uint32_t sampleCount = static_cast<uint32_t>(info.samples);
    ext->inputUsedBytes = static_cast<int32_t>(info.bytesconsumed);
    frame->outputBytes = outputBytesWithin(sampleCount, info.channels, capacity);
    frame->samplesPerChannel = samplesPerChannel(sampleCount, info.channels);
    frame->setsOutputRate = false;

    if (error != 0) {
        __android_log_print(KZ_LOG_ERROR, LOG_TAG, "NeAACDecDecode error: error = %d.\n", error);
        frame->status = kFaadFrameFailed;
        return true;
    }
    frame->status = 0;
    if (sampleCount != 0) {
        memcpy(ext->outputBuffer, samples, frame->outputBytes);
        __android_log_print(KZ_LOG_INFO, LOG_TAG, "--->copy outputdata len %d",
                            static_cast<int>(frame->outputBytes));
    }
    return true;
}

}  // namespace android
