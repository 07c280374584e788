#include "BlockWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <string>
#include <system_error>

#include "Interruption.h"

namespace kzdecode {

namespace {

bool isPipe(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

// A description of the pipe `fd` of the writer's own that does not block:
// the one it was given may be shared (standard output's, whose owner set
// its flags) and stays as it is. -1 when the system gives none (no /proc,
// or the reader gone already).
int ownNonBlockingDescription(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

BlockWriter::BlockWriter(int fd, bool seekable, bool writeBack)
    : mFd(fd),
      mSeekable(seekable),
      mWriteBack(seekable && writeBack),
      mPipe(!seekable && isPipe(fd)),
      mOwnFd(mPipe ? ownNonBlockingDescription(fd) : -1) {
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

int BlockWriter::writeNow(const uint8_t* bytes, size_t count) {
    if (mFailure.load() != 0) return mFailure.load();
    const int err = writeOut(0, bytes, count);
    if (err != 0) mFailure.store(err);
    return err;
}

void BlockWriter::drain() {
    if (mThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mStopping = true;
            mChanged.notify_all();
        }
        mThread.join();
    }
    // The reader sees the end once every description is closed.
    if (mOwnFd >= 0) ::close(mOwnFd);
    mOwnFd = -1;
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
    const int fd = mOwnFd >= 0 ? mOwnFd : mFd;
    // A pipe whose writes block is given only what poll() promises room
    // for, a page, lest a write wait inside the kernel.
    const bool paced = mPipe && mOwnFd < 0;
    while (count > 0) {
        if (paced && !awaitRoom(fd)) return EINTR;
        const size_t step = paced ? std::min<size_t>(count, PIPE_BUF) : count;
        const ssize_t written =
            mSeekable ? pwrite(fd, bytes, count, offset) : ::write(fd, bytes, step);
        // No signal is handled on this thread; should a write be broken
        // off all the same, it goes on, so that a stream ends whole.
        if (written < 0 && errno == EINTR) continue;
        // A stream that does not block (the writer's own, or one its owner
        // made so) is full: it waits for room.
        if (written < 0 && errno == EAGAIN) {
            if (!awaitRoom(fd)) return EINTR;
            continue;
        }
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

bool BlockWriter::awaitRoom(int fd) {
    struct pollfd wanted = {fd, POLLOUT, 0};
    for (;;) {
        int waitMs = kStopPollMs;
        if (stopRequested()) {
            const auto now = std::chrono::steady_clock::now();
            if (mStopSeen == std::chrono::steady_clock::time_point()) mStopSeen = now;
            const int64_t waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - mStopSeen).count();
            if (waited >= kStopGraceMs) return false;
            waitMs = static_cast<int>(std::min<int64_t>(waitMs, kStopGraceMs - waited));
        }
        const int ready = poll(&wanted, 1, waitMs);
        // Room, the reader gone or an error: the write tells which.
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    }
}

}  // namespace kzdecode
