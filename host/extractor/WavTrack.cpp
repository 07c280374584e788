// WAV tracks: the fmt chunk becomes the 20-byte format record, in the track
// format or as the first buffer, and the data chunk's bytes are served as
// libavformat's packets deliver them (whole blocks for ADPCM). Times and
// seek positions come from the block geometry of the data chunk: the
// header's byte rate, by which libavformat positions, is wrong in some
// writers' ADPCM files.

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <string>

#include "InputStream.h"
#include "RiffFormat.h"
#include "TrackPackagers.h"
#include "WavGeometry.h"
#include "framework/MetaData.h"

namespace kzhost {

namespace {

// Bytes per packet the WAV demuxer delivers (rounded down to whole blocks):
// a device's WAV source reads in similar slices, and fewer, larger packets
// keep the host's per-packet cost out of the decoder's measurements.
constexpr int64_t kPacketBytes = 64 * 1024;

// sox writes this data size when it cannot know the length (into a pipe);
// like the streaming writers' 0 and 0xFFFFFFFF it states nothing.
constexpr uint64_t kSoxUnknownDataSize = 0x7ffff000;

// Whether the header states how much audio the data chunk holds.
bool statesDataSize(const RiffFormat& format) {
    return format.dataSize != kUnknownDataSize && format.dataSize != kSoxUnknownDataSize;
}

class WavTrack : public TrackPackager {
public:
    // `geometry` is null when the format gives no usable block geometry:
    // the decoder refuses such a stream, and libavformat's times serve.
    WavTrack(const RiffFormat& format, HostOptions::WavInfo path, AVFormatContext* demuxer,
             const WavGeometry* geometry, uint64_t fileSize)
        : mFormat(format),
          mRecord(wavInfoRecord(format)),
          mPath(path),
          mDemuxer(demuxer),
          mTimed(geometry != nullptr),
          mGeometry(geometry ? *geometry : WavGeometry{}),
          mFileSize(fileSize),
          mNextPosition(format.dataOffset) {}

    const char* decoderName() const override { return "WAV"; }

    int64_t announcedDurationUs() const override {
        if (!mTimed || !statesDataSize(mFormat) || mFileSize == UINT64_MAX) return -1;
        const uint64_t held = mFileSize > mFormat.dataOffset ? mFileSize - mFormat.dataOffset : 0;
        // A size past any file names no time worth stating.
        if (mFormat.dataSize <= held || mFormat.dataSize > UINT64_MAX - mFormat.dataOffset) {
            return -1;
        }
        const int64_t statedUs = wavTimeAt(mGeometry, mFormat.dataOffset + mFormat.dataSize);
        return statedUs > 0 ? statedUs : -1;
    }

    void describe(android::MetaData* format) override {
        // The decoder takes its parameters from the fmt chunk, as a device's
        // WAV demultiplexer announces them.
        format->setInt32(android::kKeyChannelCount, mFormat.numChannels);
        format->setInt32(android::kKeySampleRate, static_cast<int32_t>(mFormat.sampleRate));
        // The decoder passes the channels through as they lie in the file.
        if (mFormat.channelMask != 0) {
            format->setInt32(kKeyChannelMask, static_cast<int32_t>(mFormat.channelMask));
        }
        // On a pipe libavformat times nothing; the header's data size tells
        // how long the audio is all the same, as it does for the named file.
        int64_t durationUs = 0;
        if (!format->findInt64(android::kKeyDuration, &durationUs) && mTimed &&
            statesDataSize(mFormat) && mGeometry.dataEnd != UINT64_MAX) {
            format->setInt64(android::kKeyDuration, wavTimeAt(mGeometry, mGeometry.dataEnd));
        }
        if (mPath == HostOptions::WavInfo::kMeta) {
            format->setData(android::kKeyWavInfo, android::kKeyWavInfo, mRecord.data(),
                            mRecord.size());
        }
    }

    void start(TrackOutput& out) override {
        if (mPath == HostOptions::WavInfo::kInband) {
            queueCopy(out, mRecord.data(), mRecord.size(), kNoTime);
        }
    }

    // The time of the block the packet starts with.
    int64_t packetTimeUs(const AVPacket& packet, int64_t demuxerTimeUs) override {
        const uint64_t position =
            packet.pos >= 0 ? static_cast<uint64_t>(packet.pos) : mNextPosition;
        mNextPosition = position + static_cast<uint64_t>(packet.size);
        return mTimed ? wavTimeAt(mGeometry, position) : demuxerTimeUs;
    }

    void packetToBuffers(const AVPacket& packet, int64_t timeUs, TrackOutput& out) override {
        queueCopy(out, packet.data, static_cast<size_t>(packet.size), timeUs);
    }

    SeekOutcome seek(int64_t timeUs) override {
        if (!mTimed) return SeekOutcome::kByTime;
        const uint64_t position = wavPositionAt(mGeometry, timeUs);
        if (position >= mGeometry.dataEnd) return SeekOutcome::kPastEnd;
        const int64_t reached = avio_seek(mDemuxer->pb, static_cast<int64_t>(position), SEEK_SET);
        if (reached == AVERROR_EOF) return SeekOutcome::kPastEnd;
        if (reached < 0) return SeekOutcome::kStayed;
        // Packets libavformat read ahead belong to the old position.
        avformat_flush(mDemuxer);
        mNextPosition = position;
        return SeekOutcome::kMoved;
    }

private:
    RiffFormat mFormat;
    std::array<uint8_t, android::kWavInfoSize> mRecord;
    HostOptions::WavInfo mPath;
    AVFormatContext* mDemuxer;
    bool mTimed;
    WavGeometry mGeometry;
    uint64_t mFileSize;  // UINT64_MAX when unknown (a stream)
    // Where the packet after the last one starts, for a packet that does
    // not say where it lies.
    uint64_t mNextPosition;
};

}  // namespace

bool acceptsWavTrack(const TrackContext& track) {
    return strcmp(track.format->iformat->name, "wav") == 0;
}

std::unique_ptr<TrackPackager> createWavTrack(const TrackContext& track, std::string* error) {
    RiffFormat format;
    if (!readRiffFormat(track.input, &format, error)) return nullptr;
    // A stream's header could be read only now, as libavformat read it.
    endInputWithData(track.input, format);
    // A device's WAV demultiplexer refuses such a header outright; there is
    // nothing a decoder could make of it.
    if (format.numChannels == 0 || format.sampleRate == 0) {
        *error = "the fmt chunk announces " + std::to_string(format.numChannels) + " channels at " +
                 std::to_string(format.sampleRate) + " Hz";
        return nullptr;
    }
    av_opt_set_int(track.format->priv_data, "max_size", kPacketBytes, 0);
    const int64_t fileSize = avio_size(track.format->pb);
    WavGeometry geometry;
    const bool timed = wavGeometryOf(
        format, fileSize >= 0 ? static_cast<uint64_t>(fileSize) : UINT64_MAX, &geometry);
    return std::make_unique<WavTrack>(format, track.options.wavInfo, track.format,
                                      timed ? &geometry : nullptr,
                                      fileSize >= 0 ? static_cast<uint64_t>(fileSize) : UINT64_MAX);
}

}  // namespace kzhost
