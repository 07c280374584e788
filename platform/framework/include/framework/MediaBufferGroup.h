#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "framework/Errors.h"
#include "framework/MediaBuffer.h"

namespace android {

// A pool of buffers. acquire_buffer waits until one is free, as the
// framework's pool does; deleting the group frees its buffers.
class MediaBufferGroup : public MediaBufferObserver {
public:
    MediaBufferGroup();
    ~MediaBufferGroup() override;

    void add_buffer(MediaBuffer* buffer);
    status_t acquire_buffer(MediaBuffer** out);

    void signalBufferReturned(MediaBuffer* buffer) override;

private:
    MediaBufferGroup(const MediaBufferGroup&) = delete;
    MediaBufferGroup& operator=(const MediaBufferGroup&) = delete;

    std::mutex mLock;
    std::condition_variable mReturned;
    std::vector<MediaBuffer*> mBuffers;
    std::vector<bool> mFree;
};

}  // namespace android
