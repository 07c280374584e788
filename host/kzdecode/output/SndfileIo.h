#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BlockWriter.h"

namespace kzdecode {

// The bytes libsndfile writes, taken through its virtual I/O and passed to
// a file descriptor in large blocks, written on a thread of their own (see
// BlockWriter) so that the decode does not wait on them. A regular file
// written from its start is written where libsndfile asks (it comes back
// to complete the header); anything else (a pipe, a terminal, a device, a
// file opened for appending) only streams forward.
class FdSink {
public:
    // Takes the descriptor; `name` is what messages call it. With
    // `writeBack`, a file's bytes go on to the disk as they are written.
    FdSink(int fd, const std::string& name, bool writeBack);
    ~FdSink();

    bool seekable() const { return mSeekable; }
    const std::string& name() const { return mName; }
    SF_VIRTUAL_IO* io() { return &mIo; }

    // Bytes that go out ahead of everything libsndfile writes, which never
    // sees them: a stream's header.
    bool writeAhead(const std::vector<uint8_t>& bytes);
    // The first bytes libsndfile wrote (up to kStartBytes, its header), as
    // they stand now, and the same bytes written again in a file once
    // libsndfile has completed them.
    static constexpr size_t kStartBytes = 512;
    const std::vector<uint8_t>& start() const { return mStart; }
    bool overwriteStart(const std::vector<uint8_t>& bytes);
    // The end of what libsndfile wrote: a file's length.
    int64_t length() const { return mLength; }
    // Writes what is buffered and closes the descriptor; false with the
    // first failure as a one-line reason.
    bool close(std::string* error);
    // The first failure, as a one-line reason; empty while there is none.
    const std::string& failure() const { return mFailure; }

private:
    FdSink(const FdSink&) = delete;
    FdSink& operator=(const FdSink&) = delete;

    static sf_count_t lengthOf(void* sink);
    static sf_count_t seekTo(sf_count_t offset, int whence, void* sink);
    static sf_count_t readInto(void* out, sf_count_t count, void* sink);
    static sf_count_t writeFrom(const void* bytes, sf_count_t count, void* sink);
    static sf_count_t positionOf(void* sink);

    sf_count_t write(const uint8_t* bytes, size_t count);
    // Hands the buffered bytes over to be written.
    bool flush();
    // Copies bytes into blocks of their own, handed over at once.
    bool writeAt(int64_t offset, const uint8_t* bytes, size_t count);
    // False, with the failure noted, once a write has failed here or on
    // the writer's thread.
    bool healthy();
    bool fail(int err);

    int mFd;
    std::string mName;
    bool mSeekable;
    SF_VIRTUAL_IO mIo;
    int64_t mPosition = 0;  // where libsndfile writes next
    int64_t mLength = 0;    // the end of what libsndfile wrote
    int64_t mStreamed = 0;  // a stream: bytes passed on after the ahead ones
    std::vector<uint8_t> mStart;
    BlockWriter mWriter;
    int64_t mBufferAt = 0;  // the offset of the block's first byte
    size_t mBuffered = 0;   // the bytes in mWriter.block()
    std::string mFailure;
};

// What libsndfile writes into memory: the header of a file of no frames.
class MemorySink {
public:
    MemorySink();
    SF_VIRTUAL_IO* io() { return &mIo; }
    const std::vector<uint8_t>& bytes() const { return mBytes; }

private:
    static sf_count_t lengthOf(void* sink);
    static sf_count_t seekTo(sf_count_t offset, int whence, void* sink);
    static sf_count_t readInto(void* out, sf_count_t count, void* sink);
    static sf_count_t writeFrom(const void* bytes, sf_count_t count, void* sink);
    static sf_count_t positionOf(void* sink);

    SF_VIRTUAL_IO mIo;
    std::vector<uint8_t> mBytes;
    size_t mPosition = 0;
};

}  // namespace kzdecode
