#pragma once

#include <cstddef>
#include <vector>

#include "framework/MediaBuffer.h"

namespace kzhost {

// The extractor's track buffers. A buffer comes back here when the decoder
// releases it and is handed out again, so a steady stream of packets of
// similar size allocates nothing. Unlike a MediaBufferGroup the pool never
// waits: when every buffer is out it adds one, because the decoder and the
// extractor run on the same thread.
class BufferPool : public android::MediaBufferObserver {
public:
    BufferPool() = default;
    ~BufferPool() override;

    // A buffer of at least `capacity` bytes with one reference, its range
    // set to [0, capacity) and its metadata cleared.
    android::MediaBuffer* acquire(size_t capacity);

    void signalBufferReturned(android::MediaBuffer* buffer) override;

    // Buffers handed out and not yet returned.
    size_t outstanding() const;

private:
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    struct Slot {
        android::MediaBuffer* buffer;
        bool free;
    };
    std::vector<Slot> mSlots;
};

}  // namespace kzhost
