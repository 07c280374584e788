#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/MetaData.h"

namespace android {

class MediaBufferObserver;

// A block of memory with a valid range and its own metadata. A buffer that
// belongs to a group goes back to it when its last reference is released;
// a free-standing buffer deletes itself.
class MediaBuffer {
public:
    explicit MediaBuffer(size_t capacity);
    // Wraps caller-owned memory, which the buffer does not free.
    MediaBuffer(void* data, size_t size);

    void* data() const { return mData; }
    size_t size() const { return mSize; }
    size_t range_offset() const { return mRangeOffset; }
    size_t range_length() const { return mRangeLength; }
    void set_range(size_t offset, size_t length);

    sp<MetaData> meta_data() const { return mMetaData; }

    void add_ref();
    void release();
    int refcount() const { return mRefCount; }

    // Used by a group: the owner that takes the buffer back on release.
    void setObserver(MediaBufferObserver* observer) { mObserver = observer; }
    MediaBufferObserver* observer() const { return mObserver; }
    // Readies a recycled buffer: full range, metadata cleared, one reference.
    void reset();

private:
    friend class MediaBufferGroup;
    ~MediaBuffer();
    MediaBuffer(const MediaBuffer&) = delete;
    MediaBuffer& operator=(const MediaBuffer&) = delete;

    MediaBufferObserver* mObserver;
    int mRefCount;
    void* mData;
    size_t mSize;
    size_t mRangeOffset;
    size_t mRangeLength;
    bool mOwnsData;
    sp<MetaData> mMetaData;
};

class MediaBufferObserver {
public:
    virtual void signalBufferReturned(MediaBuffer* buffer) = 0;

protected:
    virtual ~MediaBufferObserver() = default;
};

}  // namespace android
