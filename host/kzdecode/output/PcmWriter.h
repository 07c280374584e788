#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChannelLayout.h"
#include "OutputKind.h"
#include "SndfileIo.h"

namespace kzdecode {

struct PcmWriterSettings {
    OutputKind kind = OutputKind::kWav;
    ChannelOrigin origin;
    // The track's duration, -1 when unknown: a file that may pass 4 GiB is
    // begun so that it can become RF64.
    int64_t durationUs = -1;
    // The output takes the place of an existing file, which the file
    // system has it written to the disk for: the writes are started as the
    // audio is written.
    bool replacesAFile = false;
    // The tags a WAV file carries in its LIST INFO chunk: libsndfile's
    // string kind (SF_STR_TITLE, ...) and the text.
    std::vector<std::pair<int, std::string>> tags;
};

// Writes 16-bit PCM through libsndfile: a WAV file (WAVE_FORMAT_EXTENSIBLE
// with a channel mask for more than two channels, RF64 past 4 GiB), or raw
// interleaved little-endian samples. The file is begun with the first
// audio (or at the end), when the format is final, and completed by
// finish(); more than two channels are put in the order their mask names.
// A stream (a pipe, standard output) gets the header streaming writers
// write: its sizes say "to the end".
class PcmWriter {
public:
    PcmWriter();
    ~PcmWriter();

    // Takes the descriptor; `name` is what messages call the output.
    void open(int fd, const std::string& name, const PcmWriterSettings& settings);
    // The format of every sample to come; must precede the first append.
    void setFormat(int32_t sampleRate, int32_t channels);
    bool append(const void* pcm, size_t bytes, std::string* error);
    // Writes what is buffered and completes the header.
    bool finish(std::string* error);

    uint64_t dataBytes() const { return mDataBytes; }

private:
    PcmWriter(const PcmWriter&) = delete;
    PcmWriter& operator=(const PcmWriter&) = delete;

    bool begin(std::string* error);
    bool beginStream(std::string* error);
    bool failed(std::string* error);

    std::unique_ptr<FdSink> mSink;
    PcmWriterSettings mSettings;
    int32_t mSampleRate = 0;
    int32_t mChannels = 0;
    ChannelLayout mLayout;
    SNDFILE* mFile = nullptr;
    bool mMayBecomeRf64 = false;
    uint64_t mDataBytes = 0;
    std::vector<int16_t> mReordered;
};

}  // namespace kzdecode
