#include "InputStream.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kzhost {

namespace {

constexpr int kAvioBufferBytes = 32 * 1024;

// How long a wait for streaming input goes before it asks again whether to
// stop: a stop asked is honoured within this.
constexpr int kStopPollMs = 50;

bool (*gStopRequested)() = nullptr;

std::string cannotOpen(const char* path, int err) {
    return std::string("cannot open ") + path + ": " + strerror(err);
}

}  // namespace

void InputStream::setStopRequest(bool (*stopRequested)()) { gStopRequested = stopRequested; }

std::string InputStream::nameInMessages(const char* path) {
    return strcmp(path, kStandardInput) == 0 ? "standard input" : path;
}

bool InputStream::stopRequested() { return gStopRequested != nullptr && gStopRequested(); }

std::unique_ptr<InputStream> InputStream::open(const char* path, std::string* error) {
    // A FIFO with no writer yet would block the open itself, deaf to a
    // stop; opened without waiting, its reads wait in awaitInput() instead.
    // The flag is dropped at once on a descriptor of our own, whose reads
    // block only after a wait said there is something to read; standard
    // input keeps the flags its owner gave it (reads that find nothing
    // there wait again).
    const bool standardInput = strcmp(path, kStandardInput) == 0;
    const int fd = standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                 : ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = cannotOpen(path, errno);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (!standardInput && flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int err = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        *error = cannotOpen(path, err);
        return nullptr;
    }
    // Only a regular file or a block device repositions reliably; a pipe,
    // a FIFO or a terminal streams past once.
    const bool seekable =
        (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) && lseek(fd, 0, SEEK_CUR) >= 0;
    std::unique_ptr<InputStream> input(new InputStream(fd, seekable));
    if (input->mAvio == nullptr) {
        *error = cannotOpen(path, ENOMEM);
        return nullptr;
    }
    return input;
}

InputStream::InputStream(int fd, bool seekable)
    : mFd(fd), mSeekable(seekable), mPosition(0), mConsumed(0), mEnd(INT64_MAX), mAvio(nullptr) {
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kAvioBufferBytes));
    if (buffer == nullptr) return;
    mAvio =
        avio_alloc_context(buffer, kAvioBufferBytes, 0, this, readCallback, nullptr, seekCallback);
    if (mAvio == nullptr) {
        av_free(buffer);
        return;
    }
    if (!mSeekable) mAvio->seekable = 0;
}

InputStream::~InputStream() {
    if (mAvio != nullptr) {
        // libavformat may have replaced the buffer, so it is freed through the context, which does
        // not free it by itself.
        av_freep(&mAvio->buffer);
        avio_context_free(&mAvio);
    }
    ::close(mFd);
}

int InputStream::readCallback(void* opaque, uint8_t* buffer, int size) {
    return static_cast<InputStream*>(opaque)->read(buffer,
                                                   size > 0 ? static_cast<size_t>(size) : 0);
}

int64_t InputStream::seekCallback(void* opaque, int64_t offset, int whence) {
    return static_cast<InputStream*>(opaque)->seek(offset, whence);
}

int InputStream::read(uint8_t* buffer, size_t size) {
    if (mPosition >= mEnd) return AVERROR_EOF;
    size = static_cast<size_t>(std::min<uint64_t>(size, static_cast<uint64_t>(mEnd - mPosition)));
    if (mSeekable) {
        const ssize_t got = pread(mFd, buffer, size, mPosition);
        if (got < 0) return AVERROR(errno);
        if (got == 0) return AVERROR_EOF;
        mPosition += got;
        return static_cast<int>(got);
    }
    if (mPosition < mConsumed) {
        // A step back into the kept bytes, which seek() allows only there.
        const size_t at = static_cast<size_t>(mPosition);
        const size_t count = std::min(size, mRecorded.size() - at);
        memcpy(buffer, mRecorded.data() + at, count);
        mPosition += static_cast<int64_t>(count);
        return static_cast<int>(count);
    }
    const int got = readOn(buffer, size);
    if (got > 0) mPosition += got;
    return got;
}

int InputStream::awaitInput() {
    struct pollfd wanted = {mFd, POLLIN, 0};
    for (;;) {
        if (stopRequested()) return AVERROR_EXIT;
        const int ready = poll(&wanted, 1, kStopPollMs);
        // Bytes, the writer's end or an error: the read tells which.
        if (ready > 0) return 0;
        if (ready < 0 && errno != EINTR) return 0;
    }
}

int InputStream::readOn(uint8_t* buffer, size_t size) {
    ssize_t got;
    do {
        const int stopped = awaitInput();
        if (stopped < 0) return stopped;
        got = ::read(mFd, buffer, size);
    } while (got < 0 && (errno == EINTR || errno == EAGAIN));
    if (got < 0) return AVERROR(errno);
    if (got == 0) return AVERROR_EOF;
    const size_t kept = mRecorded.size();
    if (kept == static_cast<size_t>(mConsumed) && kept < kRecordedBytes) {
        const size_t count = std::min(static_cast<size_t>(got), kRecordedBytes - kept);
        mRecorded.insert(mRecorded.end(), buffer, buffer + count);
    }
    mConsumed += got;
    return static_cast<int>(got);
}

int64_t InputStream::seek(int64_t offset, int whence) {
    if (whence == AVSEEK_SIZE) {
        struct stat info;
        if (!mSeekable || fstat(mFd, &info) != 0) return AVERROR(ENOSYS);
        return std::min<int64_t>(info.st_size, mEnd);
    }
    whence &= ~AVSEEK_FORCE;
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        target = mPosition + offset;
    } else if (whence != SEEK_SET) {
        return AVERROR(EINVAL);
    }
    if (target < 0) return AVERROR(EINVAL);
    if (mSeekable) {
        mPosition = target;
        return target;
    }
    // A stream moves back only into the kept bytes, and forward by reading.
    if (target <= mConsumed) {
        if (!canReadFrom(static_cast<uint64_t>(target))) return AVERROR(ESPIPE);
        mPosition = target;
        return target;
    }
    // Nothing past the end is read, however far the seek goes.
    const int64_t reached = std::min(target, mEnd);
    uint8_t skipped[4096];
    while (mConsumed < reached) {
        const size_t step = static_cast<size_t>(
            std::min<int64_t>(reached - mConsumed, static_cast<int64_t>(sizeof(skipped))));
        const int got = readOn(skipped, step);
        if (got < 0) return got;
    }
    mPosition = target;
    return target;
}

bool InputStream::canReadFrom(uint64_t offset) const {
    const uint64_t consumed = static_cast<uint64_t>(mConsumed);
    // After 300,000 bytes offset 0 can still be read; after 2,000,000 only offsets from 2,000,000
    // on can.
    return mSeekable || offset >= consumed ||
           (mRecorded.size() == consumed && offset <= mRecorded.size());
}

void InputStream::endAt(uint64_t end) {
    mEnd = std::min<uint64_t>(static_cast<uint64_t>(mEnd), end);
}

size_t InputStream::readAt(uint64_t offset, uint8_t* out, size_t size) {
    if (mSeekable) {
        size_t done = 0;
        while (done < size) {
            const ssize_t got =
                pread(mFd, out + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            // An error ends the copy just as the end of the file does, so callers see only a short
            // count.
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }
    // Does not touch the descriptor, as that would take bytes from libavformat; before libavformat
    // has read anything the result is 0.
    if (offset >= mRecorded.size()) return 0;
    const size_t count = std::min(size, mRecorded.size() - static_cast<size_t>(offset));
    memcpy(out, mRecorded.data() + offset, count);
    return count;
}

}  // namespace kzhost
