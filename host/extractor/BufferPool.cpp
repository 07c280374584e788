#include "BufferPool.h"

namespace kzhost {

using android::MediaBuffer;

namespace {

// A buffer that leaves the pool deletes itself on its last release.
void disown(MediaBuffer* buffer, bool free) {
    buffer->setObserver(nullptr);
    if (free) buffer->release();
}

}  // namespace

BufferPool::~BufferPool() {
    for (Slot& slot : mSlots) disown(slot.buffer, slot.free);
}

MediaBuffer* BufferPool::acquire(size_t capacity) {
    Slot* smallFree = nullptr;
    for (Slot& slot : mSlots) {
        if (!slot.free) continue;
        if (slot.buffer->size() >= capacity) {
            slot.free = false;
            slot.buffer->reset();
            slot.buffer->set_range(0, capacity);
            return slot.buffer;
        }
        smallFree = &slot;
    }
    MediaBuffer* buffer = new MediaBuffer(capacity);
    buffer->setObserver(this);
    buffer->reset();
    if (smallFree) {
        // Grow a free slot rather than keep a buffer too small to reuse.
        disown(smallFree->buffer, true);
        *smallFree = {buffer, false};
    } else {
        mSlots.push_back({buffer, false});
    }
    return buffer;
}

void BufferPool::signalBufferReturned(MediaBuffer* buffer) {
    for (Slot& slot : mSlots) {
        if (slot.buffer == buffer) slot.free = true;
    }
}

size_t BufferPool::outstanding() const {
    size_t count = 0;
    for (const Slot& slot : mSlots) count += slot.free ? 0 : 1;
    return count;
}

}  // namespace kzhost
