// Drives the WMA core the way its stream layer does and gathers the PCM, and
// prepares the streams the core tests decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wmacore/audec.h"

namespace wmacoretest {

// A demuxed stream: its format as the decoder information gives it and
// its payloads (each one or more whole blocks).
struct DemuxedStream {
    WMAFormat format{};
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<int64_t> payloadTimes;  // 100 ns units
};

// Opens a file with libavformat and takes its first audio stream. False when
// the file cannot be opened or holds no WMA version 1 or 2 stream.
bool demuxFile(const std::string& path, DemuxedStream* stream);

// The PCM format the core must be asked for with this stream.
PCMFormat pcmFormatFor(const WMAFormat& format);

// Interleaved 16-bit PCM of `ffmpeg -i path -f s16le -`.
std::vector<int16_t> referenceDecode(const std::string& path);

// Encodes a few seconds of a test signal with ffmpeg into path. False when
// ffmpeg fails.
bool encodeTestFile(const std::string& path, const char* codec, int sampleRate, int channels,
                    int bitRate, double seconds);

// An initialised core instance, deleted with the object.
class Core {
public:
    explicit Core(const WMAFormat& format);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    bool ready() const { return mInstance != nullptr; }
    AudecInstance* instance() { return mInstance; }
    AudecState& state() { return mState; }

    // Decodes and pulls (at most pullSamples per pull) until the core needs
    // input or has ended; appends the PCM. Returns the negative statuses met.
    int runUntilInputNeeded(std::vector<int16_t>* pcm, uint32_t pullSamples = 2048);

    // Stages a payload the way the stream layer does: a payload longer than
    // a block goes block by block, each a new block; one block goes in chunks
    // of chunkSize, the first a new block, the others continuations.
    int feedPayload(const std::vector<uint8_t>& payload, uint32_t chunkSize,
                    std::vector<int16_t>* pcm, uint32_t pullSamples = 2048);

    // Tells the core that input has ended and takes all it still holds.
    int drain(std::vector<int16_t>* pcm, uint32_t pullSamples = 2048);

private:
    AudecInstance* mInstance = nullptr;
    AudecState mState = kAudecStateDone;
    int mChannels;
    uint32_t mBlockSize;
    std::vector<int16_t> mPulled;  // one pull, kept so that steady pulls allocate nothing
};

// Whole stream through the core: every payload, then the drain.
struct CoreRun {
    std::vector<int16_t> pcm;
    int errors = 0;
};
CoreRun decodeStream(const DemuxedStream& stream, uint32_t chunkSize = 20480,
                     uint32_t pullSamples = 2048);

// Largest difference between two sample sequences over their common length.
int maxSampleDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b);

}  // namespace wmacoretest
