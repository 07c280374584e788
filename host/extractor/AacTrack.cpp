// AAC tracks of MP4-family files and ADTS streams: the decoder takes raw
// access units, one per buffer, and finds the AudioSpecificConfig in the
// track format, inside an elementary stream descriptor (kKeyESDS) or bare
// (kKeyAacInfo). ADTS frames lose their headers through libavcodec's
// aac_adtstoasc filter, which also derives the configuration from them.

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "AdtsStream.h"
#include "TrackPackagers.h"
#include "framework/MetaData.h"

namespace kzhost {

namespace {

// Descriptor tags of an ES_Descriptor's tree.
enum : uint8_t {
    kTagEsDescriptor = 0x03,
    kTagDecoderConfig = 0x04,
    kTagDecoderSpecificInfo = 0x05,
    kTagSlConfig = 0x06,
};
constexpr uint8_t kObjectTypeMpeg4Audio = 0x40;
// streamType 5 (audio) in the upper six bits, then upStream 0 and the
// reserved bit 1.
constexpr uint8_t kStreamTypeAudio = (0x05 << 2) | 0x01;
// The SL packet header predefined for MP4 files.
constexpr uint8_t kSlPredefinedMp4 = 0x02;

// The largest AudioSpecificConfig: a program config element with every
// element list full and a 255-byte comment is about 320 bytes, and the
// extension signalling adds a few more; real ones are 2 to a few dozen.
constexpr size_t kLargestAacConfig = 1024;

const int32_t kSamplingFrequencies[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                        24000, 22050, 16000, 12000, 11025, 8000};

// Appends a descriptor: its tag, its size in the expandable form (seven bits
// a byte, high bit set on all but the last), and its payload.
void appendDescriptor(std::vector<uint8_t>* out, uint8_t tag, const std::vector<uint8_t>& payload) {
    out->push_back(tag);
    uint8_t size[4];
    int count = 0;
    size_t rest = payload.size();
    do {
        size[count++] = rest & 0x7F;
        rest >>= 7;
    } while (rest != 0 && count < 4);
    for (int i = count - 1; i >= 0; --i) out->push_back(size[i] | (i > 0 ? 0x80 : 0));
    out->insert(out->end(), payload.begin(), payload.end());
}

void appendBigEndian(std::vector<uint8_t>* out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An ES_Descriptor as an MP4 file's esds box holds it, around `config`.
std::vector<uint8_t> esDescriptorAround(const std::vector<uint8_t>& config, uint32_t bitRate) {
    std::vector<uint8_t> decoderConfig = {kObjectTypeMpeg4Audio, kStreamTypeAudio};
    appendBigEndian(&decoderConfig, 0, 3);        // bufferSizeDB
    appendBigEndian(&decoderConfig, bitRate, 4);  // maxBitrate
    appendBigEndian(&decoderConfig, bitRate, 4);  // avgBitrate
    appendDescriptor(&decoderConfig, kTagDecoderSpecificInfo, config);

    std::vector<uint8_t> es;
    appendBigEndian(&es, 1, 2);  // ES_ID
    es.push_back(0);             // no dependence, URL or OCR stream
    appendDescriptor(&es, kTagDecoderConfig, decoderConfig);
    appendDescriptor(&es, kTagSlConfig, {kSlPredefinedMp4});

    std::vector<uint8_t> out;
    appendDescriptor(&out, kTagEsDescriptor, es);
    return out;
}

bool isAdts(const TrackContext& track) { return strcmp(track.format->iformat->name, "aac") == 0; }

class AacTrack : public TrackPackager {
public:
    AacTrack(std::vector<uint8_t> config, HostOptions::AacConfig path, int32_t sampleRate,
             int32_t channels, uint32_t bitRate, AVBSFContext* adtsFilter)
        : mConfig(std::move(config)),
          mPath(path),
          mSampleRate(sampleRate),
          mChannels(channels),
          mBitRate(bitRate),
          mAdtsFilter(adtsFilter),
          mPacket(av_packet_alloc()),
          mHeld(av_packet_alloc()),
          mUnit(av_packet_alloc()),
          mHeldTimeUs(kNoTime),
          mRun(),
          mClockAnchorUs(0),
          mClockFrames(0),
          mClockRate(0),
          mWhole(av_packet_alloc()) {
        if (!mPacket || !mHeld || !mUnit || !mWhole) throw std::bad_alloc();
    }

    ~AacTrack() override {
        av_bsf_free(&mAdtsFilter);
        av_packet_free(&mPacket);
        av_packet_free(&mHeld);
        av_packet_free(&mUnit);
        av_packet_free(&mWhole);
    }

    // Reads the stream's first packets through the filter until it has
    // derived the configuration; the units it gave meanwhile are kept for
    // the first buffers.
    bool takeConfigFromFilter(AVFormatContext* format, int streamIndex, std::string* error) {
        while (mConfig.empty() && av_read_frame(format, mPacket) >= 0) {
            if (mPacket->stream_index == streamIndex) {
                const int64_t timeUs = demuxerTimeUs(*mPacket, format->streams[streamIndex]);
                adtsFrame(packetTimeUs(*mPacket, timeUs), nullptr);
            }
            av_packet_unref(mPacket);
        }
        if (mConfig.empty()) {
            *error = "no ADTS frame gives the stream's configuration";
            return false;
        }
        // An ADTS header carries the core rate and channel configuration,
        // which a device's ADTS reader announces.
        const int rateIndex =
            ((mConfig[0] & 0x07) << 1) | (mConfig.size() > 1 ? mConfig[1] >> 7 : 0);
        const int channels = mConfig.size() > 1 ? (mConfig[1] >> 3) & 0x0F : 0;
        if (rateIndex < 12) mSampleRate = kSamplingFrequencies[rateIndex];
        if (channels > 0 && channels < 7) mChannels = channels;
        if (channels == 7) mChannels = 8;
        return true;
    }

    const char* decoderName() const override { return "AAC"; }

    void describe(android::MetaData* format) override {
        format->setInt32(android::kKeySampleRate, mSampleRate);
        format->setInt32(android::kKeyChannelCount, mChannels);
        if (mPath == HostOptions::AacConfig::kRaw) {
            format->setData(android::kKeyAacInfo, android::kKeyAacInfo, mConfig.data(),
                            mConfig.size());
        } else {
            const std::vector<uint8_t> esds = esDescriptorAround(mConfig, mBitRate);
            format->setData(android::kKeyESDS, android::kKeyESDS, esds.data(), esds.size());
        }
    }

    void packetToBuffers(const AVPacket& packet, int64_t timeUs, TrackOutput& out) override {
        queuePending(out);
        if (mAdtsFilter == nullptr) {
            if (configurationChanged(packet, timeUs, out)) return;
            queueCopy(out, packet.data, static_cast<size_t>(packet.size), timeUs);
            return;
        }
        if (av_packet_ref(mPacket, &packet) < 0) return;
        adtsFrame(timeUs, &out);
    }

    void seeked(bool moved) override {
        mPending.clear();
        av_packet_unref(mHeld);
        mRun.holding = false;
        if (mAdtsFilter) av_bsf_flush(mAdtsFilter);
        // Where a seek lands, only the demuxer's next time tells; and one
        // that failed may still have dropped the packets the demuxer read
        // ahead, so the frames counted no longer tell either.
        (void)moved;
        mClockAnchorUs = kNoTime;
    }

    void endOfStream(TrackOutput& out) override { queuePending(out); }

    // An ADTS frame's time runs on the frame clock.
    int64_t packetTimeUs(const AVPacket& packet, int64_t demuxerTimeUs) override {
        AdtsParams params;
        if (mAdtsFilter == nullptr ||
            !adtsParamsOf(packet.data, static_cast<size_t>(packet.size), &params)) {
            return demuxerTimeUs;
        }
        return frameTimeUs(demuxerTimeUs, params.sampleRate);
    }

    static int64_t demuxerTimeUs(const AVPacket& packet, const AVStream* stream) {
        const int64_t timestamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (timestamp == AV_NOPTS_VALUE) return kNoTime;
        return av_rescale_q(timestamp, stream->time_base, {1, 1000000});
    }

private:
    struct Unit {
        std::vector<uint8_t> bytes;
        int64_t timeUs;
    };

    // An MP4 track with more than one sample description: libavformat hands
    // the new configuration along with the first packet it applies to. A
    // decoder is configured once, so the track ends there.
    bool configurationChanged(const AVPacket& packet, int64_t timeUs, TrackOutput& out) {
        size_t size = 0;
        const uint8_t* config = av_packet_get_side_data(&packet, AV_PKT_DATA_NEW_EXTRADATA, &size);
        if (config == nullptr ||
            (size == mConfig.size() && memcmp(config, mConfig.data(), size) == 0)) {
            return false;
        }
        AdtsParams before, after;
        std::string change = "the AAC configuration changes";
        if (aacConfigParams(mConfig.data(), mConfig.size(), &before) &&
            aacConfigParams(config, size, &after)) {
            change = "the stream changes from " + adtsParamsText(before) + " to " +
                     adtsParamsText(after);
        }
        out.endTrack(change + " at " + secondsText(timeUs) +
                     "; a track is decoded with one configuration");
        return true;
    }

    // The time of an ADTS frame: where the clock started plus the frames seen
    // since, 1024 samples each. ADTS carries no times: the demuxer's are its
    // own count of what it took for frames, which one damaged frame length
    // throws off for the rest of the stream. They start the clock after a
    // seek; a change of rate restarts it where it stands.
    int64_t frameTimeUs(int64_t timeUs, int sampleRate) {
        if (mClockAnchorUs == kNoTime || mClockRate != sampleRate) {
            int64_t startUs = mClockAnchorUs;
            if (mClockAnchorUs == kNoTime || mClockRate == 0) {
                if (timeUs != kNoTime) startUs = timeUs;
            } else {
                startUs = clockTimeUs();
            }
            if (startUs == kNoTime) return kNoTime;
            mClockAnchorUs = startUs;
            mClockFrames = 0;
            mClockRate = sampleRate;
        }
        const int64_t now = clockTimeUs();
        ++mClockFrames;
        return now;
    }

    int64_t clockTimeUs() const {
        return mClockAnchorUs + av_rescale(mClockFrames * kAdtsFrameSamples, 1000000, mClockRate);
    }

    // One packet from the demuxer, in mPacket, at `frameTime`. A damaged
    // frame length can make the demuxer take several frames for one: each
    // then goes on alone, on the frame clock; a last one that the packet
    // cuts off is dropped.
    void adtsFrame(int64_t frameTime, TrackOutput* out) {
        AdtsParams params;
        if (!adtsParamsOf(mPacket->data, static_cast<size_t>(mPacket->size), &params)) {
            // Not a frame a decoder could take (the demuxer's parser lost
            // the sync word): skipped, as a device's reader skips to the
            // next sync word.
            av_packet_unref(mPacket);
            return;
        }
        const size_t size = static_cast<size_t>(mPacket->size);
        const size_t inner = adtsInnerFrameStart(mPacket->data, size, params);
        if (inner == 0) {
            judgeFrame(frameTime, params, out);
            return;
        }
        av_packet_move_ref(mWhole, mPacket);
        for (size_t start = 0, length = inner; start + length <= size;) {
            if (av_packet_ref(mPacket, mWhole) < 0) break;
            mPacket->data += start;
            mPacket->size = static_cast<int>(length);
            if (!judgeFrame(frameTime, params, out)) break;
            start += length;
            if (start >= size || !adtsParamsOf(mWhole->data + start, size - start, &params)) break;
            length = adtsFrameLength(mWhole->data + start);
            frameTime = frameTimeUs(kNoTime, params.sampleRate);
        }
        av_packet_unref(mWhole);
    }

    // One ADTS frame, in mPacket: judged by its header, and filtered, held
    // back or dropped. False when a change of parameters ended the track.
    bool judgeFrame(int64_t frameTime, const AdtsParams& params, TrackOutput* out) {
        const AdtsParams before = mRun.params;
        switch (adtsJudge(&mRun, params)) {
            case AdtsVerdict::kHold:
                av_packet_unref(mHeld);
                av_packet_move_ref(mHeld, mPacket);
                mHeldTimeUs = frameTime;
                return true;
            case AdtsVerdict::kChanged:
                if (out) {
                    out->endTrack("the stream changes from " + adtsParamsText(before) + " to " +
                                  adtsParamsText(params) + " at " + secondsText(mHeldTimeUs) +
                                  "; a track is decoded with one configuration");
                }
                av_packet_unref(mHeld);
                av_packet_unref(mPacket);
                return false;
            case AdtsVerdict::kConfirmed:
                filter(mHeld, mHeldTimeUs, out);
                break;
            case AdtsVerdict::kPass:
                av_packet_unref(mHeld);
                break;
        }
        filter(mPacket, frameTime, out);
        return true;
    }

    // Passes `in` through the ADTS filter; each raw unit it gives is queued,
    // or kept while there is no output yet.
    void filter(AVPacket* in, int64_t timeUs, TrackOutput* out) {
        if (av_bsf_send_packet(mAdtsFilter, in) < 0) {
            // A frame the filter refuses (a damaged header) is skipped, as
            // a device's reader skips to the next sync word.
            av_packet_unref(in);
            return;
        }
        while (av_bsf_receive_packet(mAdtsFilter, mUnit) == 0) {
            // The filter hands the configuration it derived from the first
            // header along with the first unit.
            size_t size = 0;
            const uint8_t* config =
                av_packet_get_side_data(mUnit, AV_PKT_DATA_NEW_EXTRADATA, &size);
            if (config && size > 0 && mConfig.empty()) mConfig.assign(config, config + size);
            if (out) {
                queueCopy(*out, mUnit->data, static_cast<size_t>(mUnit->size), timeUs);
            } else {
                mPending.push_back({{mUnit->data, mUnit->data + mUnit->size}, timeUs});
            }
            av_packet_unref(mUnit);
        }
    }

    void queuePending(TrackOutput& out) {
        for (const Unit& unit : mPending) {
            queueCopy(out, unit.bytes.data(), unit.bytes.size(), unit.timeUs);
        }
        mPending.clear();
    }

    std::vector<uint8_t> mConfig;
    HostOptions::AacConfig mPath;
    int32_t mSampleRate;
    int32_t mChannels;
    uint32_t mBitRate;
    AVBSFContext* mAdtsFilter;  // ADTS input only
    AVPacket* mPacket;
    std::vector<Unit> mPending;
    // ADTS: the frame held back until the next one confirms its header.
    AVPacket* mHeld;
    // What the filter gives back.
    AVPacket* mUnit;
    int64_t mHeldTimeUs;
    AdtsRun mRun;
    // ADTS frame clock: where it started, the frames seen since and their
    // rate.
    int64_t mClockAnchorUs;
    int64_t mClockFrames;
    int mClockRate;
    // A packet that holds several frames while they go on one by one.
    AVPacket* mWhole;
};

}  // namespace

bool acceptsAacTrack(const TrackContext& track) {
    return track.stream->codecpar->codec_id == AV_CODEC_ID_AAC;
}

std::unique_ptr<TrackPackager> createAacTrack(const TrackContext& track, std::string* error) {
    const AVCodecParameters* par = track.stream->codecpar;
    const uint32_t bitRate =
        par->bit_rate > 0 && par->bit_rate <= UINT32_MAX ? static_cast<uint32_t>(par->bit_rate) : 0;
    if (!isAdts(track)) {
        if (par->extradata_size <= 0) {
            *error = "the AAC track has no AudioSpecificConfig";
            return nullptr;
        }
        if (!codecRecordFits(static_cast<size_t>(par->extradata_size), kLargestAacConfig,
                             "AAC configuration (AudioSpecificConfig)", error)) {
            return nullptr;
        }
        // The container's own rate and channel count, as its demultiplexer
        // read them from the track's sample description.
        return std::make_unique<AacTrack>(
            std::vector<uint8_t>(par->extradata, par->extradata + par->extradata_size),
            track.options.aacConfig, track.containerSampleRate, track.containerChannels, bitRate,
            nullptr);
    }

    const AVBitStreamFilter* kind = av_bsf_get_by_name("aac_adtstoasc");
    AVBSFContext* filter = nullptr;
    if (kind == nullptr || av_bsf_alloc(kind, &filter) < 0 ||
        avcodec_parameters_copy(filter->par_in, par) < 0 || av_bsf_init(filter) < 0) {
        av_bsf_free(&filter);
        *error = "the ADTS filter is not available";
        return nullptr;
    }
    auto aac = std::make_unique<AacTrack>(std::vector<uint8_t>(), track.options.aacConfig,
                                          track.containerSampleRate, track.containerChannels,
                                          bitRate, filter);
    if (!aac->takeConfigFromFilter(track.format, track.stream->index, error)) return nullptr;
    return aac;
}

}  // namespace kzhost
