/*
 * Serves one payload without end from two buffers that the constructor fills. Each read borrows a
 * buffer from the group, stamps it with the running time and hands it to the caller, whose release
 * makes it available again.
 */
#include "MemoryTrack.h"

#include <cstring>

namespace kzbench {

using android::MediaBuffer;

MemoryTrack::MemoryTrack(const android::sp<android::MetaData>& format, std::vector<uint8_t> payload,
                         int32_t bytesPerFrame, int32_t sampleRate)
    : mFormat(format),
      mPayload(std::move(payload)),
      mBytesPerFrame(bytesPerFrame),
      mSampleRate(sampleRate),
      mFramesServed(0) {
    // Two buffers, filled once: the decoder may still hold one while it
    // reads the next, and recycling keeps their bytes.
    for (int i = 0; i < 2; ++i) {
        MediaBuffer* buffer = new MediaBuffer(mPayload.size());
        memcpy(buffer->data(), mPayload.data(), mPayload.size());
        mGroup.add_buffer(buffer);
    }
}

MemoryTrack::~MemoryTrack() = default;

android::status_t MemoryTrack::start(android::MetaData*) { return android::OK; }

android::status_t MemoryTrack::stop() { return android::OK; }

android::sp<android::MetaData> MemoryTrack::getFormat() { return mFormat; }

android::status_t MemoryTrack::read(MediaBuffer** out, const ReadOptions*) {
    MediaBuffer* buffer = nullptr;
    android::status_t err = mGroup.acquire_buffer(&buffer);
    if (err != android::OK) return err;
    // A reader may have narrowed the range of a recycled buffer, so the full payload is restored.
    buffer->set_range(0, mPayload.size());
    // Stamped before the count moves on, so the first buffer is at 0. With 65536 bytes of 4-byte
    // frames at 44100 Hz, the second is at 16384 * 1000000 / 44100 = 371519 us.
    buffer->meta_data()->setInt64(android::kKeyTime, mFramesServed * 1000000 / mSampleRate);
    mFramesServed += static_cast<int64_t>(mPayload.size()) / mBytesPerFrame;
    *out = buffer;
    return android::OK;
}

}  // namespace kzbench
