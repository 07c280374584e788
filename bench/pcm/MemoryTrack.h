#pragma once

#include <cstdint>
#include <vector>

#include "framework/MediaBufferGroup.h"
#include "framework/MediaSource.h"

namespace kzbench {

// An endless WAV track in memory: the same payload slice, again and again,
// from recycled buffers filled once, with times that keep running. Serving
// costs next to nothing, so a benchmark measures the decoder.
class MemoryTrack : public android::MediaSource {
public:
    // `format` carries the track's keys; every buffer holds `payload`.
    MemoryTrack(const android::sp<android::MetaData>& format, std::vector<uint8_t> payload,
                int32_t bytesPerFrame, int32_t sampleRate);

    android::status_t start(android::MetaData* params = nullptr) override;
    android::status_t stop() override;
    android::sp<android::MetaData> getFormat() override;
    android::status_t read(android::MediaBuffer** out,
                           const ReadOptions* options = nullptr) override;

protected:
    ~MemoryTrack() override;

private:
    android::sp<android::MetaData> mFormat;
    std::vector<uint8_t> mPayload;
    int32_t mBytesPerFrame;
    int32_t mSampleRate;
    int64_t mFramesServed;
    android::MediaBufferGroup mGroup;
};

}  // namespace kzbench
