/*
 * Sends PCM through a fixed buffer to a file whose 44-byte header is written twice: first with
 * zero sizes to reserve its place, then by finish() with the real ones. The calls go open,
 * setFormat, append as often as needed, finish. Going back to the header takes a seekable file, so
 * a pipe fails at the first header.
 */
#include "WavWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "LittleEndian.h"

namespace kzdecode {

using kzhost::put16;
using kzhost::put32;

namespace {

constexpr size_t kHeaderSize = 44;
constexpr size_t kBufferSize = 1 << 20;
// The RIFF size field counts the file less its first 8 bytes in 32 bits.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderSize - 8);

}  // namespace

WavWriter::WavWriter()
    : mFd(-1),
      mSampleRate(0),
      mChannels(0),
      mHeaderWritten(false),
      mDataBytes(0),
      mBuffer(kBufferSize),
      mBuffered(0) {}

// Only closes the descriptor: without finish(), buffered samples are lost and the header keeps its
// zero sizes.
WavWriter::~WavWriter() {
    if (mFd >= 0) close(mFd);
}

bool WavWriter::open(const std::string& path, std::string* error) {
    mPath = path;
    mFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (mFd < 0) {
        *error = "cannot create " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

void WavWriter::setFormat(int32_t sampleRate, int32_t channels) {
    mSampleRate = sampleRate;
    mChannels = channels;
}

bool WavWriter::writeAll(const void* bytes, size_t size, std::string* error) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t written = write(mFd, p, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            *error = "cannot write " + mPath + ": " + strerror(errno);
            return false;
        }
        // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
        p += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool WavWriter::flush(std::string* error) {
    const size_t pending = mBuffered;
    // Cleared before the write, so a failed flush is not repeated with the same bytes.
    mBuffered = 0;
    return writeAll(mBuffer.data(), pending, error);
}

bool WavWriter::writeHeader(std::string* error) {
    const uint32_t dataBytes = static_cast<uint32_t>(mDataBytes);
    const uint32_t channels = static_cast<uint32_t>(mChannels);
    const uint32_t rate = static_cast<uint32_t>(mSampleRate);
    uint8_t header[kHeaderSize];
    memcpy(header, "RIFF", 4);
    put32(header + 4, dataBytes + (kHeaderSize - 8));
    memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, channels);
    put32(header + 24, rate);
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    put32(header + 28, rate * channels * 2);
    put16(header + 32, channels * 2);
    put16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    put32(header + 40, dataBytes);
    if (lseek(mFd, 0, SEEK_SET) < 0) {
        *error = "cannot write " + mPath + ": " + strerror(errno);
        return false;
    }
    return writeAll(header, sizeof(header), error);
}

bool WavWriter::append(const void* pcm, size_t bytes, std::string* error) {
    if (!mHeaderWritten) {
        if (!writeHeader(error)) return false;
        mHeaderWritten = true;
    }
    // Compared by subtraction, which cannot wrap because mDataBytes never exceeds the limit. This
    // also keeps the header's 32-bit sizes exact.
    if (bytes > kMaxDataBytes - mDataBytes) {
        *error = "more audio than one WAV file can hold (4 GiB)";
        return false;
    }
    mDataBytes += bytes;
    if (mBuffered + bytes > mBuffer.size()) {
        if (!flush(error)) return false;
        // A block larger than the whole buffer goes straight to the file; the flush before it
        // keeps the samples in order.
        if (bytes > mBuffer.size()) return writeAll(pcm, bytes, error);
    }
    memcpy(mBuffer.data() + mBuffered, pcm, bytes);
    mBuffered += bytes;
    return true;
}

bool WavWriter::finish(std::string* error) {
    // With no header yet, nothing is buffered, and the header written next makes a valid file
    // without audio.
    if (mHeaderWritten && !flush(error)) return false;
    if (!writeHeader(error)) return false;
    // close() can report a write error that came late, so its result counts. mFd is reset either
    // way to keep the destructor from closing it again.
    if (close(mFd) != 0) {
        mFd = -1;
        *error = "cannot write " + mPath + ": " + strerror(errno);
        return false;
    }
    mFd = -1;
    return true;
}

}  // namespace kzdecode
