#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kzdecode {

// Writes a 16-bit PCM WAV file. The header is written with the first audio
// (or at the end) and completed by finish(); samples pass through one
// buffer of fixed size, so appending allocates nothing.
class WavWriter {
public:
    WavWriter();
    ~WavWriter();

    // Creates the file; false with a one-line reason.
    bool open(const std::string& path, std::string* error);
    // The format of every sample to come; must precede the first append.
    void setFormat(int32_t sampleRate, int32_t channels);
    bool append(const void* pcm, size_t bytes, std::string* error);
    // Writes what is buffered and completes the header's sizes.
    bool finish(std::string* error);

    uint64_t dataBytes() const { return mDataBytes; }
    bool isOpen() const { return mFd >= 0; }

private:
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool writeAll(const void* bytes, size_t size, std::string* error);
    bool flush(std::string* error);
    bool writeHeader(std::string* error);

    int mFd;
    std::string mPath;
    int32_t mSampleRate;
    int32_t mChannels;
    bool mHeaderWritten;
    uint64_t mDataBytes;
    std::vector<uint8_t> mBuffer;
    size_t mBuffered;
};

}  // namespace kzdecode
