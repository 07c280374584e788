#pragma once

#include <cstddef>
#include <cstdint>

namespace android {

// The FAAD2 library decodes the streams the fixed-point engine refuses. These
// functions drive its public interface in the one way the decoder needs; the
// handle is opaque here so that callers do not see the library's header.

// What one FAAD2 frame produced.
struct tFaadFrame {
    int32_t status;          // 0, or kFaadFrameFailed
    uint32_t consumedBytes;  // input bytes the library took
    uint32_t samples;        // samples of all channels together, as reported
    uint32_t channels;       // channel count, as reported
    uint32_t outputBytes;    // bytes of output (PCM or silence) within the capacity
};

// Status of a frame the library rejected or that had more than six channels.
constexpr int32_t kFaadFrameFailed = 10;

// Opens the library and initialises it from an AudioSpecificConfig (null and
// 0 when the track has none). Returns true when it accepted the stream; the
// handle is stored in *handle whenever the library opened, accepted or not,
// and must be given to faadClose.
bool faadOpen(const uint8_t* config, size_t length, void** handle, uint32_t* sampleRate,
              uint32_t* channels);

// Decodes the frame at `input` into `output`. A rejected frame leaves
// `outputBytes` zero bytes of silence; the caller logs and fills it.
void faadDecodeFrame(void* handle, const uint8_t* input, size_t length, uint8_t* output,
                     size_t capacity, tFaadFrame* frame);

// Output channels' worth of frames advanced by one decoded frame: one- and
// two-channel streams come out as two channels.
uint32_t faadSamplesPerChannel(const tFaadFrame& frame);

void faadClose(void* handle);

}  // namespace android
