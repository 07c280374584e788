// WMA version 1 and 2 tracks as a device's ASF demultiplexer serves them:
// the decoder information (the 18-byte WAVEFORMATEX header followed by the
// codec bytes) first, then one ASF payload per buffer behind its 4-byte
// little-endian length. libavformat hands each media object over whole,
// reassembled from its fragments and descrambled, which is what the decoder
// expects one payload to hold: one or more whole blocks.

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <string>
#include <vector>

#include "LittleEndian.h"
#include "TrackPackagers.h"
#include "framework/MetaData.h"

namespace kzhost {

namespace {

constexpr uint16_t kTagWmaVersion1 = 0x0160;
constexpr uint16_t kTagWmaVersion2 = 0x0161;
constexpr size_t kWaveFormatExBytes = 18;
constexpr size_t kLengthPrefixBytes = 4;
// The codec bytes behind the WAVEFORMATEX: 4 for version 1, 6 or 10 for
// version 2 in real files.
constexpr size_t kLargestCodecBytes = 1024;

uint16_t formatTagOf(const AVCodecParameters* par) {
    switch (par->codec_id) {
        case AV_CODEC_ID_WMAV1:
            return kTagWmaVersion1;
        case AV_CODEC_ID_WMAV2:
            return kTagWmaVersion2;
        default:
            return 0;
    }
}

// The stream's WAVEFORMATEX as the file states it, with the codec bytes.
std::vector<uint8_t> decoderInformation(const TrackContext& track) {
    const AVCodecParameters* par = track.stream->codecpar;
    const size_t extraBytes =
        par->extradata != nullptr ? static_cast<size_t>(par->extradata_size) : 0;
    std::vector<uint8_t> info(kWaveFormatExBytes + extraBytes);
    uint8_t* p = info.data();
    writeLe16(p, formatTagOf(par));
    writeLe16(p + 2, static_cast<uint32_t>(track.containerChannels));
    writeLe32(p + 4, static_cast<uint32_t>(track.containerSampleRate));
    writeLe32(p + 8, static_cast<uint32_t>(par->bit_rate / 8));
    writeLe16(p + 12, static_cast<uint32_t>(par->block_align));
    writeLe16(p + 14, static_cast<uint32_t>(par->bits_per_coded_sample));
    writeLe16(p + 16, static_cast<uint32_t>(extraBytes));
    if (extraBytes > 0) memcpy(p + kWaveFormatExBytes, par->extradata, extraBytes);
    return info;
}

class WmaTrack : public TrackPackager {
public:
    explicit WmaTrack(std::vector<uint8_t> info) : mInfo(std::move(info)), mInfoSent(false) {}

    const char* decoderName() const override { return "WMA"; }

    void describe(android::MetaData*) override {}

    void packetToBuffers(const AVPacket& packet, int64_t timeUs, TrackOutput& out) override {
        // The decoder information goes out with the first payload's time:
        // when the first read seeks, that time is where the output starts.
        if (!mInfoSent) {
            mInfoSent = true;
            queueCopy(out, mInfo.data(), mInfo.size(), timeUs);
        }
        const size_t size = static_cast<size_t>(packet.size);
        android::MediaBuffer* buffer = out.acquire(kLengthPrefixBytes + size);
        uint8_t* bytes = static_cast<uint8_t*>(buffer->data());
        writeLe32(bytes, static_cast<uint32_t>(size));
        if (size > 0) memcpy(bytes + kLengthPrefixBytes, packet.data, size);
        buffer->set_range(0, kLengthPrefixBytes + size);
        if (timeUs != kNoTime) buffer->meta_data()->setInt64(android::kKeyTime, timeUs);
        out.queue(buffer);
    }

private:
    std::vector<uint8_t> mInfo;
    bool mInfoSent;
};

}  // namespace

bool acceptsWmaTrack(const TrackContext& track) { return formatTagOf(track.stream->codecpar) != 0; }

std::unique_ptr<TrackPackager> createWmaTrack(const TrackContext& track, std::string* error) {
    const int extraBytes = track.stream->codecpar->extradata_size;
    if (!codecRecordFits(extraBytes > 0 ? static_cast<size_t>(extraBytes) : 0, kLargestCodecBytes,
                         "WMA decoder information", error)) {
        return nullptr;
    }
    return std::make_unique<WmaTrack>(decoderInformation(track));
}

}  // namespace kzhost
