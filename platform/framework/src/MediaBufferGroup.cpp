/*
 * Lends out a set of buffers and blocks callers while all are in use. acquire_buffer marks a
 * buffer taken and resets it; its last release comes back through signalBufferReturned, which
 * marks it free and wakes a waiter. mLock guards the buffer list and the parallel mFree flags.
 */
#include "framework/MediaBufferGroup.h"

#include "framework/Log.h"

namespace android {

MediaBufferGroup::MediaBufferGroup() = default;

MediaBufferGroup::~MediaBufferGroup() {
    std::lock_guard<std::mutex> lock(mLock);
    for (size_t i = 0; i < mBuffers.size(); ++i) {
        if (mFree[i]) {
            delete mBuffers[i];
        } else {
            // Still held by a client: it becomes free-standing and is
            // deleted by that client's release.
            __android_log_print(KZ_LOG_WARN, "MediaBufferGroup",
                                "buffer %p still held when its group is deleted",
                                static_cast<void*>(mBuffers[i]));
            mBuffers[i]->setObserver(nullptr);
        }
    }
}

void MediaBufferGroup::add_buffer(MediaBuffer* buffer) {
    std::lock_guard<std::mutex> lock(mLock);
    buffer->setObserver(this);
    mBuffers.push_back(buffer);
    mFree.push_back(true);
}

status_t MediaBufferGroup::acquire_buffer(MediaBuffer** out) {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        for (size_t i = 0; i < mBuffers.size(); ++i) {
            if (mFree[i]) {
                mFree[i] = false;
                mBuffers[i]->reset();
                *out = mBuffers[i];
                return OK;
            }
        }
        // Without buffers no return could ever end the wait, so this fails at once.
        if (mBuffers.empty()) {
            *out = nullptr;
            return UNKNOWN_ERROR;
        }
        // Waiting gives up mLock so that a return can get in. The scan then restarts, since the
        // wake-up may be spurious or another thread may have taken the buffer.
        mReturned.wait(lock);
    }
}

void MediaBufferGroup::signalBufferReturned(MediaBuffer* buffer) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (size_t i = 0; i < mBuffers.size(); ++i) {
            if (mBuffers[i] == buffer) mFree[i] = true;
        }
    }
    // One returned buffer can serve one waiter.
    mReturned.notify_one();
}

}  // namespace android
