#include "BlockWriter.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

#include "Interruption.h"

namespace kzdecode {

BlockWriter::BlockWriter(int fd, bool seekable, bool writeBack)
    : mFd(fd), mSeekable(seekable), mWriteBack(seekable && writeBack) {
    // Left uninitialised: a page the output never reaches is never touched.
    for (std::unique_ptr<uint8_t[]>& block : mBlocks) block.reset(new uint8_t[kBlockBytes]);
}

BlockWriter::~BlockWriter() { drain(); }

void BlockWriter::handOver(int64_t offset, size_t bytes) {
    const size_t slot = mHanded % kBlocks;
    // Without a thread (the system has none to give) the block is written
    // here and now, as it would be there.
    if (!mThread.joinable() && !start()) {
        writeBlock(slot, {offset, bytes});
        ++mHanded;
        ++mWritten;
        return;
    }
    std::unique_lock<std::mutex> lock(mLock);
    mPending[slot] = {offset, bytes};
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

bool BlockWriter::start() {
    mStopping = false;
    // The thread inherits the mask in force where it is made.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        mThread = std::thread([this] { writeQueued(); });
    } catch (const std::system_error&) {
        // No thread: the caller writes the blocks itself.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return mThread.joinable();
}

void BlockWriter::writeQueued() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        mChanged.wait(lock, [this] { return mWritten < mHanded || mStopping; });
        if (mWritten == mHanded) return;
        const size_t slot = mWritten % kBlocks;
        const Pending pending = mPending[slot];
        lock.unlock();
        writeBlock(slot, pending);
        lock.lock();
        ++mWritten;
        mChanged.notify_all();
    }
}

void BlockWriter::writeBlock(size_t slot, const Pending& pending) {
    if (mFailure.load() != 0) return;
    const int err = writeOut(pending.offset, mBlocks[slot].get(), pending.bytes);
    if (err != 0) {
        mFailure.store(err);
        return;
    }
    // The rename that puts a file in the place of another hands it to the
    // disk itself (ext4 does so, lest a crash leave an empty file in the
    // old one's place), at the end of the decode. Starting the writes here,
    // block by block, takes that off the end; it only starts them, and a
    // failure to start them loses nothing.
    if (mWriteBack) {
        sync_file_range(mFd, pending.offset, static_cast<off_t>(pending.bytes),
                        SYNC_FILE_RANGE_WRITE);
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
