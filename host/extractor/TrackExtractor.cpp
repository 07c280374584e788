#include "TrackExtractor.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "TrackPackagers.h"
#include "framework/Log.h"

namespace kzhost {

using android::MediaBuffer;
using android::MetaData;
using android::sp;
using android::status_t;

namespace {

const char* kLogTag = "TrackExtractor";
constexpr AVRational kMicroseconds = {1, 1000000};

std::string avError(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof(text));
    return text;
}

int firstAudioStream(const AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool checkReadable(const char* path, std::string* error) {
    struct stat info;
    if (stat(path, &info) != 0) {
        *error = std::string("cannot open ") + path + ": " + strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *error = std::string("cannot open ") + path + ": " + strerror(EISDIR);
        return false;
    }
    FILE* file = fopen(path, "rb");
    if (!file) {
        *error = std::string("cannot open ") + path + ": " + strerror(errno);
        return false;
    }
    fclose(file);
    return true;
}

struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};

}  // namespace

void TrackExtractor::setDemuxerVerbosity(int verbosity) {
    // The host reports what goes wrong itself, in one line; libavformat's
    // own diagnostics are for -v.
    static const int kLevels[] = {AV_LOG_FATAL, AV_LOG_WARNING, AV_LOG_VERBOSE};
    const int last = static_cast<int>(sizeof(kLevels) / sizeof(kLevels[0])) - 1;
    av_log_set_level(kLevels[verbosity < 0 ? 0 : (verbosity > last ? last : verbosity)]);
}

sp<TrackExtractor> TrackExtractor::open(const char* path, const HostOptions& options,
                                        std::string* error) {
    if (!checkReadable(path, error)) return nullptr;

    AVFormatContext* opened = nullptr;
    int err = avformat_open_input(&opened, path, nullptr, nullptr);
    if (err < 0) {
        *error = std::string("cannot read ") + path + ": " + avError(err);
        return nullptr;
    }
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);

    // The container's own rate and channel count, before probing decodes
    // anything and perhaps reports what the decoder will make of them.
    int index = firstAudioStream(format.get());
    int32_t containerRate = 0;
    int32_t containerChannels = 0;
    if (index >= 0) {
        containerRate = format->streams[index]->codecpar->sample_rate;
        containerChannels = format->streams[index]->codecpar->ch_layout.nb_channels;
    }
    err = avformat_find_stream_info(format.get(), nullptr);
    if (err < 0) {
        __android_log_print(KZ_LOG_WARN, kLogTag, "probing %s failed: %s", path,
                            avError(err).c_str());
    }
    if (index < 0) {
        index = firstAudioStream(format.get());
        if (index < 0) {
            *error = std::string("no audio track in ") + path;
            return nullptr;
        }
    }
    AVStream* stream = format->streams[index];
    if (containerRate <= 0) containerRate = stream->codecpar->sample_rate;
    if (containerChannels <= 0) containerChannels = stream->codecpar->ch_layout.nb_channels;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
    }

    const TrackContext track = {path,    format.get(),  stream,
                                options, containerRate, containerChannels};
    const TrackPackagerRow* row = nullptr;
    for (size_t i = 0; i < kTrackPackagerCount && row == nullptr; ++i) {
        if (kTrackPackagers[i].accepts(track)) row = &kTrackPackagers[i];
    }
    if (row == nullptr) {
        *error = std::string("no track packager for the ") +
                 avcodec_get_name(stream->codecpar->codec_id) + " audio of " + path;
        return nullptr;
    }
    std::unique_ptr<TrackPackager> packager = row->create(track, error);
    if (!packager) {
        *error = std::string(path) + ": " + *error;
        return nullptr;
    }

    sp<TrackExtractor> extractor = new TrackExtractor(format.release(), index);
    extractor->mPackager = std::move(packager);

    MetaData* meta = extractor->mFormat.get();
    meta->setCString(android::kKeyMimeType, *row->mimeType);
    meta->setInt32(android::kKeyChannelCount, containerChannels);
    meta->setInt32(android::kKeySampleRate, containerRate);
    if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0) {
        meta->setInt64(android::kKeyDuration,
                       av_rescale_q(stream->duration, stream->time_base, kMicroseconds));
    } else if (extractor->mFormatContext->duration != AV_NOPTS_VALUE) {
        meta->setInt64(android::kKeyDuration, extractor->mFormatContext->duration);
    }
    extractor->mPackager->describe(meta);
    __android_log_print(KZ_LOG_INFO, kLogTag, "%s: track %d (%s) served by the %s packager", path,
                        index, avcodec_get_name(stream->codecpar->codec_id), row->family);
    return extractor;
}

TrackExtractor::TrackExtractor(AVFormatContext* format, int streamIndex)
    : mFormatContext(format),
      mStreamIndex(streamIndex),
      mPacket(av_packet_alloc()),
      mFormat(new MetaData),
      mQueue(8, nullptr),
      mQueueHead(0),
      mQueueCount(0),
      mLeadingSent(false),
      mEnded(false),
      mEndStatus(android::ERROR_END_OF_STREAM) {}

TrackExtractor::~TrackExtractor() {
    dropQueued();
    mPackager.reset();
    av_packet_free(&mPacket);
    avformat_close_input(&mFormatContext);
}

status_t TrackExtractor::start(MetaData*) { return android::OK; }

status_t TrackExtractor::stop() {
    dropQueued();
    return android::OK;
}

sp<MetaData> TrackExtractor::getFormat() { return mFormat; }

size_t TrackExtractor::outstandingBuffers() const { return mPool.outstanding() - mQueueCount; }

MediaBuffer* TrackExtractor::acquire(size_t bytes) { return mPool.acquire(bytes); }

void TrackExtractor::queue(MediaBuffer* buffer) {
    if (mQueueCount == mQueue.size()) {
        // Unroll the ring into a larger one; this happens only while a
        // packager emits more buffers per packet than ever before.
        std::vector<MediaBuffer*> larger(mQueue.size() * 2, nullptr);
        for (size_t i = 0; i < mQueueCount; ++i) {
            larger[i] = mQueue[(mQueueHead + i) % mQueue.size()];
        }
        mQueue.swap(larger);
        mQueueHead = 0;
    }
    mQueue[(mQueueHead + mQueueCount) % mQueue.size()] = buffer;
    ++mQueueCount;
}

void TrackExtractor::dropQueued() {
    while (mQueueCount > 0) {
        mQueue[mQueueHead]->release();
        mQueueHead = (mQueueHead + 1) % mQueue.size();
        --mQueueCount;
    }
}

void TrackExtractor::seekTo(int64_t timeUs) {
    dropQueued();
    AVStream* stream = mFormatContext->streams[mStreamIndex];
    const int64_t target = av_rescale_q(timeUs, kMicroseconds, stream->time_base);
    int err = av_seek_frame(mFormatContext, mStreamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (err < 0) {
        __android_log_print(KZ_LOG_WARN, kLogTag, "seek to %lld us failed: %s",
                            static_cast<long long>(timeUs), avError(err).c_str());
    }
    mEnded = false;
    mEndStatus = android::ERROR_END_OF_STREAM;
    mPackager->seeked();
}

status_t TrackExtractor::fill() {
    while (mQueueCount == 0) {
        if (mEnded) return mEndStatus;
        int err = av_read_frame(mFormatContext, mPacket);
        if (err < 0) {
            mEnded = true;
            mPackager->endOfStream(*this);
            if (err != AVERROR_EOF) {
                __android_log_print(KZ_LOG_ERROR, kLogTag, "demuxing failed: %s",
                                    avError(err).c_str());
                mEndStatus = android::UNKNOWN_ERROR;
            }
            continue;
        }
        if (mPacket->stream_index == mStreamIndex) {
            const AVStream* stream = mFormatContext->streams[mStreamIndex];
            int64_t timestamp = mPacket->pts != AV_NOPTS_VALUE ? mPacket->pts : mPacket->dts;
            const int64_t timeUs = timestamp == AV_NOPTS_VALUE
                                       ? kNoTime
                                       : av_rescale_q(timestamp, stream->time_base, kMicroseconds);
            mPackager->packetToBuffers(*mPacket, timeUs, *this);
        }
        av_packet_unref(mPacket);
    }
    return android::OK;
}

status_t TrackExtractor::read(MediaBuffer** out, const ReadOptions* options) {
    *out = nullptr;
    int64_t seekTimeUs;
    ReadOptions::SeekMode mode;
    if (options && options->getSeekTo(&seekTimeUs, &mode)) seekTo(seekTimeUs);
    if (!mLeadingSent) {
        // Leading buffers go out once, before the first payload even when
        // the first read seeks.
        mLeadingSent = true;
        mPackager->start(*this);
    }
    status_t err = fill();
    if (err != android::OK) return err;
    *out = mQueue[mQueueHead];
    mQueueHead = (mQueueHead + 1) % mQueue.size();
    --mQueueCount;
    return android::OK;
}

}  // namespace kzhost
