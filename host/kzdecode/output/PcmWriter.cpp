#include "PcmWriter.h"

#include <algorithm>
#include <cstring>

#include "TrackTime.h"
#include "WavHeaderPatch.h"

namespace kzdecode {

namespace {

constexpr int kSampleBytes = 2;
// A file expected to pass half of what a WAV file holds is begun as RF64,
// so that an estimated duration that falls short still fits. libsndfile
// writes it as a plain RIFF file, extensible, when it stays below 4 GiB.
constexpr uint64_t kRf64FromBytes = 2ull << 30;
// The RIFF size field counts the file less 8 bytes in 32 bits; libsndfile
// writes at most 80 header bytes before the data.
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 72;
// Frames reordered per step.
constexpr size_t kReorderFrames = 4096;

int wavFormat(const ChannelLayout& layout) {
    return (layout.extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
}

constexpr int kRawFormat = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;

}  // namespace

PcmWriter::PcmWriter() = default;

PcmWriter::~PcmWriter() {
    if (mFile != nullptr) sf_close(mFile);
}

void PcmWriter::open(int fd, const std::string& name, const PcmWriterSettings& settings) {
    mSink.reset(new FdSink(fd, name, settings.replacesAFile));
    mSettings = settings;
}

void PcmWriter::setFormat(int32_t sampleRate, int32_t channels) {
    mSampleRate = sampleRate;
    mChannels = channels;
}

bool PcmWriter::failed(std::string* error) {
    *error = mSink->failure();
    if (error->empty()) error->assign("cannot write the output: ").append(sf_strerror(mFile));
    return false;
}

bool PcmWriter::begin(std::string* error) {
    // Frame sizes divide by the channel count.
    if (mChannels <= 0 || mSampleRate <= 0) {
        *error = "cannot write " + mSink->name() + ": the decoder announced " +
                 std::to_string(mSampleRate) + " Hz, " + std::to_string(mChannels) + " channels";
        return false;
    }
    mLayout = channelLayoutFor(mSettings.origin, mChannels);
    SF_INFO info = {};
    info.samplerate = mSampleRate;
    info.channels = mChannels;
    const bool wav = mSettings.kind == OutputKind::kWav;
    if (wav && !mSink->seekable()) {
        if (!beginStream(error)) return false;
        info.format = kRawFormat;
    } else if (wav) {
        const uint64_t expectedBytes =
            static_cast<uint64_t>(std::max<int64_t>(mSettings.durationUs, 0)) *
            static_cast<uint64_t>(std::max(mSampleRate, 0)) / 1000000 *
            static_cast<uint64_t>(std::max(mChannels, 0)) * kSampleBytes;
        mMayBecomeRf64 = mSettings.durationUs < 0 || expectedBytes >= kRf64FromBytes;
        info.format = mMayBecomeRf64 ? SF_FORMAT_RF64 | SF_FORMAT_PCM_16 : wavFormat(mLayout);
    } else {
        info.format = kRawFormat;
    }
    mFile = sf_open_virtual(mSink->io(), SFM_WRITE, &info, mSink.get());
    if (mFile == nullptr) return failed(error);
    if (mMayBecomeRf64) sf_command(mFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // Set before the audio, so that the header holds them. A tag libsndfile
    // does not take for this format is left out: the audio matters more. A
    // stream's header is written apart, without them.
    if (wav && mSink->seekable()) {
        for (const auto& tag : mSettings.tags) sf_set_string(mFile, tag.first, tag.second.c_str());
    }
    if (mLayout.reorders) mReordered.resize(2 * kReorderFrames * mChannels);
    return true;
}

bool PcmWriter::beginStream(std::string* error) {
    MemorySink memory;
    SF_INFO info = {};
    info.samplerate = mSampleRate;
    info.channels = mChannels;
    info.format = wavFormat(mLayout);
    SNDFILE* header = sf_open_virtual(memory.io(), SFM_WRITE, &info, &memory);
    if (header == nullptr) return failed(error);
    sf_close(header);
    std::vector<uint8_t> bytes = memory.bytes();
    if (mLayout.extensible) setSpeakerMask(&bytes, mLayout.mask);
    markSizesUnknown(&bytes);
    return mSink->writeAhead(bytes) || failed(error);
}

bool PcmWriter::append(const void* pcm, size_t bytes, std::string* error) {
    if (mFile == nullptr && !begin(error)) return false;
    const bool boundedWav =
        mSettings.kind == OutputKind::kWav && mSink->seekable() && !mMayBecomeRf64;
    if (boundedWav && bytes > kMaxWavDataBytes - mDataBytes) {
        *error = "more audio than one WAV file can hold (4 GiB): the container announced " +
                 kzhost::secondsText(mSettings.durationUs) + ", too little to begin it as RF64";
        return false;
    }
    // A file holds whole frames: a decoder's buffer cut short mid-frame
    // (at the end of a cut file) loses the frame it cannot complete.
    const size_t frameBytes = static_cast<size_t>(mChannels) * kSampleBytes;
    bytes -= bytes % frameBytes;
    mDataBytes += bytes;
    if (!mLayout.reorders) {
        const sf_count_t count = static_cast<sf_count_t>(bytes);
        return sf_write_raw(mFile, pcm, count) == count || failed(error);
    }
    const uint8_t* in = static_cast<const uint8_t*>(pcm);
    int16_t* decoded = mReordered.data();
    int16_t* written = decoded + kReorderFrames * mChannels;
    for (size_t frames = bytes / frameBytes; frames > 0;) {
        const size_t step = std::min(frames, kReorderFrames);
        memcpy(decoded, in, step * frameBytes);
        reorderFrames(mLayout, decoded, written, step);
        const sf_count_t count = static_cast<sf_count_t>(step * frameBytes);
        if (sf_write_raw(mFile, written, count) != count) return failed(error);
        in += step * frameBytes;
        frames -= step;
    }
    return true;
}

bool PcmWriter::finish(std::string* error) {
    if (mFile == nullptr && !begin(error)) {
        std::string ignored;
        mSink->close(&ignored);
        return false;
    }
    sf_close(mFile);
    mFile = nullptr;
    // libsndfile writes a mask of its own choosing, or none, and may leave
    // a wrong RIFF size.
    if (mSettings.kind == OutputKind::kWav && mSink->seekable()) {
        std::vector<uint8_t> header = mSink->start();
        const bool masked = mLayout.extensible && setSpeakerMask(&header, mLayout.mask);
        const bool sized = setRiffSize(&header, static_cast<uint64_t>(mSink->length()));
        if (masked || sized) mSink->overwriteStart(header);
    }
    return mSink->close(error);
}

}  // namespace kzdecode
