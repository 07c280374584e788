/*
 * Holds a block of bytes, owned or borrowed, with a valid range, metadata and a reference count.
 * The observer decides what the last release does: without one the buffer deletes itself, with one
 * it is handed back for reuse.
 */
#include "framework/MediaBuffer.h"

#include <cstdlib>

#include "framework/Log.h"

namespace android {

MediaBuffer::MediaBuffer(size_t capacity)
    : mObserver(nullptr),
      mRefCount(0),
      mData(malloc(capacity ? capacity : 1)),
      mSize(capacity),
      mRangeOffset(0),
      mRangeLength(capacity),
      mOwnsData(true),
      mMetaData(new MetaData) {
    if (!mData) __android_log_assert(nullptr, "MediaBuffer", "out of memory (%zu bytes)", capacity);
}

MediaBuffer::MediaBuffer(void* data, size_t size)
    : mObserver(nullptr),
      mRefCount(0),
      mData(data),
      mSize(size),
      mRangeOffset(0),
      mRangeLength(size),
      mOwnsData(false),
      mMetaData(new MetaData) {}

MediaBuffer::~MediaBuffer() {
    if (mOwnsData) free(mData);
}

void MediaBuffer::set_range(size_t offset, size_t length) {
    // Subtracting avoids the wrap that offset + length could have: with 100 bytes, offset 60
    // allows lengths up to 40.
    if (offset > mSize || length > mSize - offset) {
        __android_log_assert(nullptr, "MediaBuffer", "range %zu+%zu outside a buffer of %zu bytes",
                             offset, length, mSize);
    }
    mRangeOffset = offset;
    mRangeLength = length;
}

void MediaBuffer::add_ref() { ++mRefCount; }

void MediaBuffer::release() {
    if (mObserver == nullptr) {
        // A free-standing buffer is owned by whoever holds it last.
        if (mRefCount <= 1) {
            delete this;
        } else {
            --mRefCount;
        }
        return;
    }
    if (mRefCount <= 0) {
        __android_log_assert(nullptr, "MediaBuffer", "release of a buffer that is not held");
    }
    if (--mRefCount == 0) mObserver->signalBufferReturned(this);
}

void MediaBuffer::reset() {
    mMetaData->clear();
    mRangeOffset = 0;
    mRangeLength = mSize;
    // The caller that acquires the buffer is its first holder.
    mRefCount = 1;
}

}  // namespace android
