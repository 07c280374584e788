// WMA Pro tracks (format tag 0x0162): the first buffer carries the stream's
// header bytes (its WAVEFORMATEX and codec bytes) for the decoder to
// initialise the WMA Pro library with, and every later buffer one payload.
// Each buffer is a 32-bit little-endian length word and the bytes it counts.
// When the file holds video, the first payload travels in the first buffer
// behind the header, whose length the track format gives.

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <string>
#include <vector>

#include "AsfStreamNumber.h"
#include "LittleEndian.h"
#include "TrackPackagers.h"
#include "framework/MetaData.h"

namespace kzhost {

namespace {

constexpr uint16_t kWmaProFormatTag = 0x0162;
constexpr size_t kLengthWordSize = 4;
constexpr size_t kWaveFormatExSize = 18;
// The codec bytes behind the WAVEFORMATEX: 18 in real files (10 in early
// ones), and a WAVEFORMATEX can count no more than 65535.
constexpr size_t kLargestCodecBytes = 1024;

// The WAVEFORMATEX of the stream followed by its codec bytes.
std::vector<uint8_t> headerBytes(const AVCodecParameters& par) {
    const size_t codecBytes = par.extradata_size > 0 ? static_cast<size_t>(par.extradata_size) : 0;
    std::vector<uint8_t> header(kWaveFormatExSize + codecBytes);
    writeLe16(&header[0], kWmaProFormatTag);
    writeLe16(&header[2], static_cast<uint32_t>(par.ch_layout.nb_channels));
    writeLe32(&header[4], static_cast<uint32_t>(par.sample_rate));
    writeLe32(&header[8], static_cast<uint32_t>(par.bit_rate / 8));
    writeLe16(&header[12], static_cast<uint32_t>(par.block_align));
    writeLe16(&header[14], static_cast<uint32_t>(par.bits_per_coded_sample));
    writeLe16(&header[16], static_cast<uint32_t>(codecBytes));
    if (codecBytes > 0) memcpy(&header[kWaveFormatExSize], par.extradata, codecBytes);
    return header;
}

bool hasVideo(const AVFormatContext& format) {
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream* stream = format.streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            return true;
        }
    }
    return false;
}

// Queues [L][first][second] stamped with timeUs (unless kNoTime).
void queueLengthPrefixed(TrackOutput& out, const uint8_t* first, size_t firstSize,
                         const uint8_t* second, size_t secondSize, int64_t timeUs) {
    const size_t length = firstSize + secondSize;
    android::MediaBuffer* buffer = out.acquire(kLengthWordSize + length);
    uint8_t* bytes = static_cast<uint8_t*>(buffer->data());
    writeLe32(bytes, static_cast<uint32_t>(length));
    if (firstSize > 0) memcpy(bytes + kLengthWordSize, first, firstSize);
    if (secondSize > 0) memcpy(bytes + kLengthWordSize + firstSize, second, secondSize);
    buffer->set_range(0, kLengthWordSize + length);
    if (timeUs != kNoTime) buffer->meta_data()->setInt64(android::kKeyTime, timeUs);
    out.queue(buffer);
}

class WmaProTrack : public TrackPackager {
public:
    WmaProTrack(std::vector<uint8_t> header, bool video, int32_t streamNumber)
        : mHeader(std::move(header)),
          mHasVideo(video),
          mStreamNumber(streamNumber),
          mHeaderPending(false) {}

    const char* decoderName() const override { return "WMAPRO"; }

    void describe(android::MetaData* format) override {
        // The decoder tells the two first-buffer layouts apart by a track
        // count of 2.
        format->setInt32(android::kKeyWmvTrackCnt, mHasVideo ? 2 : 1);
        format->setInt32(android::kKeyWma3FirstPos, static_cast<int32_t>(mHeader.size()));
        if (mStreamNumber > 0) format->setInt32(android::kKeyWmaAudioStreamNo, mStreamNumber);
    }

    void start(TrackOutput& out) override {
        if (mHasVideo) {
            mHeaderPending = true;  // it rides with the first payload
        } else {
            queueLengthPrefixed(out, mHeader.data(), mHeader.size(), nullptr, 0, kNoTime);
        }
    }

    void packetToBuffers(const AVPacket& packet, int64_t timeUs, TrackOutput& out) override {
        const size_t size = packet.size > 0 ? static_cast<size_t>(packet.size) : 0;
        if (mHeaderPending) {
            mHeaderPending = false;
            queueLengthPrefixed(out, mHeader.data(), mHeader.size(), packet.data, size, timeUs);
        } else {
            queueLengthPrefixed(out, packet.data, size, nullptr, 0, timeUs);
        }
    }

    void endOfStream(TrackOutput& out) override {
        // A stream without payloads still initialises its decoder.
        if (mHeaderPending) {
            mHeaderPending = false;
            queueLengthPrefixed(out, mHeader.data(), mHeader.size(), nullptr, 0, kNoTime);
        }
    }

private:
    std::vector<uint8_t> mHeader;
    bool mHasVideo;
    int32_t mStreamNumber;  // 0 when the file does not say
    bool mHeaderPending;
};

}  // namespace

bool acceptsWmaProTrack(const TrackContext& track) {
    return track.stream->codecpar->codec_id == AV_CODEC_ID_WMAPRO;
}

std::unique_ptr<TrackPackager> createWmaProTrack(const TrackContext& track, std::string* error) {
    const AVCodecParameters& par = *track.stream->codecpar;
    if (!codecRecordFits(par.extradata_size > 0 ? static_cast<size_t>(par.extradata_size) : 0,
                         kLargestCodecBytes, "WMA Pro header", error)) {
        return nullptr;
    }
    int32_t streamNumber = 0;
    if (!findAsfAudioStreamNumber(track.input, kWmaProFormatTag, &streamNumber)) streamNumber = 0;
    return std::make_unique<WmaProTrack>(headerBytes(par), hasVideo(*track.format), streamNumber);
}

}  // namespace kzhost
