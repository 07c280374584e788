#include "BlockWriter.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "Interruption.h"

namespace kzdecode {

BlockWriter::BlockWriter(int fd, bool seekable, bool writeBack)
    : mFd(fd), mSeekable(seekable), mWriteBack(seekable && writeBack) {
    // Left uninitialised: a page the output never reaches is never touched.
    for (std::unique_ptr<uint8_t[]>& block : mBlocks) block.reset(new uint8_t[kBlockBytes]);
}

BlockWriter::~BlockWriter() { drain(); }

void BlockWriter::handOver(int64_t offset, size_t bytes) {
    if (!mThread.joinable()) start();
    std::unique_lock<std::mutex> lock(mLock);
    mPending[mHanded % kBlocks] = {offset, bytes};
    ++mHanded;
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mHanded - mWritten < kBlocks; });
}

void BlockWriter::drain() {
    if (!mThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStopping = true;
        mChanged.notify_all();
    }
    mThread.join();
}

void BlockWriter::start() {
    mStopping = false;
    // The thread inherits the mask in force where it is made.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    mThread = std::thread([this] { writeQueued(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void BlockWriter::writeQueued() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        mChanged.wait(lock, [this] { return mWritten < mHanded || mStopping; });
        if (mWritten == mHanded) return;
        const size_t slot = mWritten % kBlocks;
        const Pending pending = mPending[slot];
        lock.unlock();
        if (mFailure.load() == 0) {
            const int err = writeOut(pending.offset, mBlocks[slot].get(), pending.bytes);
            if (err != 0) mFailure.store(err);
            // A file renamed over another is written out to the disk before
            // the rename returns (ext4 does so, lest a crash leave an empty
            // file in the old one's place). Starting that here, block by
            // block, takes it off the end of the decode; it only starts
            // the writes, and a failure to start them loses nothing.
            if (err == 0 && mWriteBack) {
                sync_file_range(mFd, pending.offset, static_cast<off_t>(pending.bytes),
                                SYNC_FILE_RANGE_WRITE);
            }
        }
        lock.lock();
        ++mWritten;
        mChanged.notify_all();
    }
}

int BlockWriter::writeOut(int64_t offset, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written =
            mSeekable ? pwrite(mFd, bytes, count, offset) : ::write(mFd, bytes, count);
        // No signal is handled on this thread; should a write be broken
        // off all the same, it goes on, so that a stream ends whole.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int err = written < 0 ? errno : EIO;
            // The reader went away: the decode stops as SIGPIPE stops it,
            // which this thread, blocking it, never takes.
            if (err == EPIPE) noteBrokenPipe();
            return err;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
        offset += written;
    }
    return 0;
}

}  // namespace kzdecode
