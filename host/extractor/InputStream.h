#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
struct AVIOContext;
}

namespace kzhost {

// The extractor's input, opened once. libavformat reads it through `avio()`;
// the host's own header readers (RIFF, ASF) read it through `readAt`, so a
// pipe, a FIFO or /dev/stdin works as well as a file. On input that cannot
// seek, the first bytes are kept as they stream past, and `readAt` answers
// from them once libavformat has read the header.
class InputStream {
public:
    // Bytes kept from the start of an input that cannot seek: every header
    // the host reads itself lies well within them in real files.
    static constexpr size_t kRecordedBytes = 1 << 20;

    // The path that names standard input.
    static constexpr char kStandardInput[] = "-";
    // What messages call the input `path` names: "standard input" for "-".
    static std::string nameInMessages(const char* path);

    // Null with a one-line reason in *error when `path` cannot be opened for
    // reading or is a directory.
    static std::unique_ptr<InputStream> open(const char* path, std::string* error);
    ~InputStream();

    // What every wait for input that streams (a pipe, a FIFO with or
    // without a writer yet, a terminal) asks, several times a second: once
    // it returns true, the wait gives up and the read ends with AVERROR_EXIT,
    // so that a decode blocked on a silent producer stops when asked.
    // Process-wide, set once before any input opens; unset, waits go on.
    static void setStopRequest(bool (*stopRequested)());
    // The question itself: also libavformat's interrupt callback.
    static bool stopRequested();

    AVIOContext* avio() { return mAvio; }
    bool seekable() const { return mSeekable; }

    // Copies up to `size` bytes from `offset` into `out` and returns how
    // many it copied: fewer at the end of the input, and none beyond what an
    // input that cannot seek has kept.
    size_t readAt(uint64_t offset, uint8_t* out, size_t size);
    // True when libavformat can still read from `offset`: always in input
    // that can seek; otherwise ahead of what was read, or within the kept
    // bytes while they are all that was read.
    bool canReadFrom(uint64_t offset) const;
    // Ends what libavformat reads at `end`: from there on the input reads
    // as ended, and its size is at most `end`. Never lengthens the input.
    void endAt(uint64_t end);

private:
    InputStream(int fd, bool seekable);
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    static int readCallback(void* opaque, uint8_t* buffer, int size);
    static int64_t seekCallback(void* opaque, int64_t offset, int whence);
    int read(uint8_t* buffer, size_t size);
    int64_t seek(int64_t offset, int whence);
    // Reads from the descriptor on, keeping what falls within the record.
    int readOn(uint8_t* buffer, size_t size);
    // Waits until the descriptor has bytes or its end to give: 0, or
    // AVERROR_EXIT when a stop was asked first.
    int awaitInput();

    int mFd;
    bool mSeekable;
    // Where libavformat reads next.
    int64_t mPosition;
    // Input that cannot seek: bytes taken from the descriptor so far, and
    // the first of them.
    int64_t mConsumed;
    std::vector<uint8_t> mRecorded;
    // Where libavformat's view of the input ends.
    int64_t mEnd;
    AVIOContext* mAvio;
};

}  // namespace kzhost
