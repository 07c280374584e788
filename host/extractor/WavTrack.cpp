// WAV tracks: the fmt chunk becomes the 20-byte format record, in the track
// format or as the first buffer, and the data chunk's bytes are served as
// libavformat's packets deliver them (whole blocks for ADPCM).

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <string>

#include "RiffFormat.h"
#include "TrackPackagers.h"
#include "framework/MetaData.h"

namespace kzhost {

namespace {

// Bytes per packet the WAV demuxer delivers (rounded down to whole blocks):
// a device's WAV source reads in similar slices, and fewer, larger packets
// keep the host's per-packet cost out of the decoder's measurements.
constexpr int64_t kPacketBytes = 64 * 1024;

class WavTrack : public TrackPackager {
public:
    WavTrack(const RiffFormat& format, HostOptions::WavInfo path)
        : mFormat(format), mRecord(wavInfoRecord(format)), mPath(path) {}

    const char* decoderName() const override { return "WAV"; }

    void describe(android::MetaData* format) override {
        // The decoder takes its parameters from the fmt chunk, as a device's
        // WAV demultiplexer announces them.
        format->setInt32(android::kKeyChannelCount, mFormat.numChannels);
        format->setInt32(android::kKeySampleRate, static_cast<int32_t>(mFormat.sampleRate));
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

    void packetToBuffers(const AVPacket& packet, int64_t timeUs, TrackOutput& out) override {
        queueCopy(out, packet.data, static_cast<size_t>(packet.size), timeUs);
    }

private:
    RiffFormat mFormat;
    std::array<uint8_t, kWavInfoRecordSize> mRecord;
    HostOptions::WavInfo mPath;
};

}  // namespace

bool acceptsWavTrack(const TrackContext& track) {
    return strcmp(track.format->iformat->name, "wav") == 0;
}

std::unique_ptr<TrackPackager> createWavTrack(const TrackContext& track, std::string* error) {
    RiffFormat format;
    if (!readRiffFormat(track.path, &format, error)) return nullptr;
    // A device's WAV demultiplexer refuses such a header outright; there is
    // nothing a decoder could make of it.
    if (format.numChannels == 0 || format.sampleRate == 0) {
        *error = "the fmt chunk announces " + std::to_string(format.numChannels) + " channels at " +
                 std::to_string(format.sampleRate) + " Hz";
        return nullptr;
    }
    av_opt_set_int(track.format->priv_data, "max_size", kPacketBytes, 0);
    return std::make_unique<WavTrack>(format, track.options.wavInfo);
}

}  // namespace kzhost
