/*
 * Gives libsndfile two targets for its virtual I/O: a file descriptor and a byte vector. Writes to
 * the descriptor gather in BlockWriter's current block, which is handed over when the position
 * jumps or the next write would not fit. The first failure is kept as text, and from then on
 * writes return 0. A write that was accepted can still fail on the writer's thread, so only the
 * result of close() settles whether the output is whole.
 */
#include "SndfileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Interruption.h"

namespace kzdecode {

namespace {

// Where a seek lands, or -1 for one before the start.
int64_t seekTarget(int64_t offset, int whence, int64_t position, int64_t length) {
    // With a length of 100, SEEK_END and -4 give 96, while SEEK_END and -101 give -1.
    const int64_t base = whence == SEEK_CUR ? position : (whence == SEEK_END ? length : 0);
    const int64_t target = base + offset;
    return target < 0 ? -1 : target;
}

// libsndfile comes back to the start of a file to complete its header: it
// may do so only in a regular file that it writes from the start.
bool repositions(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // With O_APPEND the system puts writes at the end whatever offset is asked for, and a
    // descriptor already past 0 would have its earlier content overwritten by offsets counted from
    // 0.
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_APPEND) == 0 && lseek(fd, 0, SEEK_CUR) == 0;
}

}  // namespace

// mSeekable must stay declared before mWriter, whose initialiser reads it.
FdSink::FdSink(int fd, const std::string& name, bool writeBack)
    : mFd(fd),
      mName(name),
      mSeekable(repositions(fd)),
      mIo{lengthOf, seekTo, readInto, writeFrom, positionOf},
      mWriter(fd, mSeekable, writeBack) {}

FdSink::~FdSink() {
    // The writer's thread may still be writing to the descriptor.
    mWriter.drain();
    if (mFd >= 0) ::close(mFd);
}

sf_count_t FdSink::lengthOf(void* sink) { return static_cast<FdSink*>(sink)->mLength; }

sf_count_t FdSink::seekTo(sf_count_t offset, int whence, void* sink) {
    FdSink* self = static_cast<FdSink*>(sink);
    const int64_t target = seekTarget(offset, whence, self->mPosition, self->mLength);
    // A stream cannot go back: only a seek to where it stands succeeds.
    if (target < 0 || (!self->mSeekable && target != self->mPosition)) return -1;
    // Nothing is written or flushed here; the next write() sees that the position no longer
    // follows the block.
    self->mPosition = target;
    return target;
}

sf_count_t FdSink::readInto(void*, sf_count_t, void*) { return 0; }

sf_count_t FdSink::writeFrom(const void* bytes, sf_count_t count, void* sink) {
    if (count <= 0) return 0;
    return static_cast<FdSink*>(sink)->write(static_cast<const uint8_t*>(bytes),
                                             static_cast<size_t>(count));
}

sf_count_t FdSink::positionOf(void* sink) { return static_cast<FdSink*>(sink)->mPosition; }

sf_count_t FdSink::write(const uint8_t* bytes, size_t count) {
    if (!healthy()) return 0;
    // Keeps a copy of the first kStartBytes, rewritten parts included: a write of 100 bytes at 500
    // copies 12 of them.
    if (mPosition < static_cast<int64_t>(kStartBytes)) {
        const size_t at = static_cast<size_t>(mPosition);
        const size_t end = std::min(kStartBytes, at + count);
        if (mStart.size() < end) mStart.resize(end);
        memcpy(mStart.data() + at, bytes, end - at);
    }
    // A block holds one unbroken run of bytes. With 100 bytes gathered from offset 0, a write at
    // 100 joins them; after a seek back to 4, they are handed over and a new run begins at 4.
    const bool follows = mBuffered > 0 && mBufferAt + static_cast<int64_t>(mBuffered) == mPosition;
    if (!follows || mBuffered + count > BlockWriter::kBlockBytes) {
        if (!flush()) return 0;
        mBufferAt = mPosition;
    }
    // The block is empty by now, since a count this large never fits behind gathered bytes, so
    // writeAt() can refill it.
    if (count >= BlockWriter::kBlockBytes) {
        if (!writeAt(mPosition, bytes, count)) return 0;
    } else {
        memcpy(mWriter.block() + mBuffered, bytes, count);
        mBuffered += count;
    }
    mPosition += static_cast<int64_t>(count);
    mLength = std::max(mLength, mPosition);
    return static_cast<sf_count_t>(count);
}

bool FdSink::flush() {
    const size_t pending = mBuffered;
    // Cleared first, so that bytes refused because of a failure are not tried again by a later
    // flush.
    mBuffered = 0;
    if (pending == 0) return true;
    if (!healthy()) return false;
    // A stream's block must begin where the last one ended. mStreamed leaves out the bytes of
    // writeAhead(), as libsndfile's own positions do.
    if (!mSeekable && mBufferAt != mStreamed) return fail(ESPIPE);
    mWriter.handOver(mBufferAt, pending);
    if (!mSeekable) mStreamed += static_cast<int64_t>(pending);
    return true;
}

bool FdSink::writeAt(int64_t offset, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const size_t step = std::min(count, BlockWriter::kBlockBytes);
        // block() is asked for again on each pass, because flush() has handed the previous one
        // over.
        memcpy(mWriter.block(), bytes, step);
        mBufferAt = offset;
        mBuffered = step;
        if (!flush()) return false;
        bytes += step;
        count -= step;
        offset += static_cast<int64_t>(step);
    }
    return true;
}

bool FdSink::healthy() {
    const int err = mWriter.failure();
    if (err != 0 && mFailure.empty()) fail(err);
    return mFailure.empty();
}

bool FdSink::fail(int err) {
    // The reader went away: the decode stops as SIGPIPE stops it, whichever
    // write (during the decode, or the last ones at the end) saw it.
    if (err == EPIPE) noteBrokenPipe();
    // Later errors are often consequences of the first, so its text stays.
    if (!mFailure.empty()) return false;
    if (err == EINTR) {
        // A stop cut short a stream whose reader did not take the audio in
        // the time a stop leaves it.
        mFailure = std::string("interrupted by ") + signalName(pendingInterruption()) +
                   " while waiting for the reader of " + mName + " to take the audio";
    } else {
        mFailure = "cannot write " + mName + ": " + strerror(err);
    }
    return false;
}

bool FdSink::writeAhead(const std::vector<uint8_t>& bytes) {
    const int err = mWriter.writeNow(bytes.data(), bytes.size());
    return err == 0 || fail(err);
}

bool FdSink::overwriteStart(const std::vector<uint8_t>& bytes) {
    // Without the flush, writeAt() would copy over bytes still waiting in the block. mPosition and
    // mLength do not change.
    return mSeekable && flush() && writeAt(0, bytes.data(), bytes.size());
}

bool FdSink::close(std::string* error) {
    // The order matters: the last block is handed over, drain() waits for it, and only then can
    // healthy() pick up its failure. The descriptor is closed after that, and mFd becomes -1 so
    // that the destructor does not close it again.
    flush();
    mWriter.drain();
    healthy();
    if (mFd >= 0 && ::close(mFd) != 0) fail(errno);
    mFd = -1;
    if (mFailure.empty()) return true;
    *error = mFailure;
    return false;
}

MemorySink::MemorySink() : mIo{lengthOf, seekTo, readInto, writeFrom, positionOf} {}

sf_count_t MemorySink::lengthOf(void* sink) {
    return static_cast<sf_count_t>(static_cast<MemorySink*>(sink)->mBytes.size());
}

sf_count_t MemorySink::seekTo(sf_count_t offset, int whence, void* sink) {
    MemorySink* self = static_cast<MemorySink*>(sink);
    const int64_t target = seekTarget(offset, whence, static_cast<int64_t>(self->mPosition),
                                      static_cast<int64_t>(self->mBytes.size()));
    if (target < 0) return -1;
    self->mPosition = static_cast<size_t>(target);
    return target;
}

sf_count_t MemorySink::readInto(void*, sf_count_t, void*) { return 0; }

sf_count_t MemorySink::writeFrom(const void* bytes, sf_count_t count, void* sink) {
    MemorySink* self = static_cast<MemorySink*>(sink);
    if (count <= 0) return 0;
    const size_t end = self->mPosition + static_cast<size_t>(count);
    // Grows only when the write ends past the end: with 44 bytes held, 4 bytes rewritten at 4
    // leave the size at 44. A gap left by a seek is filled with zeros.
    if (end > self->mBytes.size()) self->mBytes.resize(end);
    memcpy(self->mBytes.data() + self->mPosition, bytes, static_cast<size_t>(count));
    self->mPosition = end;
    return count;
}

sf_count_t MemorySink::positionOf(void* sink) {
    return static_cast<sf_count_t>(static_cast<MemorySink*>(sink)->mPosition);
}

}  // namespace kzdecode
