#include "TrackExtractor.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

#include "AsfStreamNumber.h"
#include "LateIndex.h"
#include "RiffFormat.h"
#include "TrackChoice.h"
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

// What libavformat's errors for a file's contents mean to the file's owner;
// its own texts ("Operation not permitted", "Not yet implemented in FFmpeg,
// patches welcome") describe its internals. Errors of the system (a read
// that failed) keep the system's words.
struct DemuxerError {
    int err;
    const char* meaning;
};

const DemuxerError kDemuxerErrors[] = {
    {AVERROR_INVALIDDATA, "the file is damaged, or not in a format kzdecode reads"},
    {AVERROR_DEMUXER_NOT_FOUND, "the file is not in a format kzdecode reads"},
    {AVERROR(EPERM), "the file is damaged"},
    {AVERROR(EINVAL), "the file is damaged"},
    {AVERROR(ENOMEM), "the file is damaged: it asks for more memory than any audio file needs"},
    {AVERROR_PATCHWELCOME, "the file uses a feature of its format that kzdecode does not read"},
    {AVERROR(ENOSYS), "the file uses a feature of its format that kzdecode does not read"},
    {AVERROR_EOF, "the file ends before its audio"},
};

std::string demuxerError(int err) {
    for (const DemuxerError& known : kDemuxerErrors) {
        if (known.err == err) return known.meaning;
    }
    return avError(err);
}

// Any single allocation libavformat may make. A hostile header (a metadata
// chunk announcing gigabytes) then fails at once instead of filling memory,
// while the largest real ones still fit: the sample index of an MP4 takes
// 24 bytes a frame, 80 MB for a 21-hour recording at 44.1 kHz, so the
// bound admits some 70 hours.
constexpr size_t kLargestDemuxerAllocation = 256u << 20;

void boundDemuxerAllocations() {
    static std::once_flag bounded;
    std::call_once(bounded, [] { av_max_alloc(kLargestDemuxerAllocation); });
}

// ADTS's demuxer says EIO when the input ends inside a frame header: the
// file is cut short there, and the track ends as at its end. An error the
// input itself gave stays an error.
bool inputEndedInsidePacket(const AVIOContext& input, int err) {
    return err == AVERROR(EIO) && input.eof_reached && input.error == 0;
}

struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};

}  // namespace

namespace {

int gLibavLevel = AV_LOG_FATAL;

// Some of libavcodec's lines (its requests for samples of unimplemented
// features) reach the default callback whatever the level says: every line
// passes this filter first. Others carry only a colour in the level's upper
// bits, which reads as a panic once the colour is masked off; at the
// default verbosity only a line that names itself fatal or a panic outright
// gets through.
void filteredLibavLog(void* context, int level, const char* format, va_list arguments) {
    const bool tinted = level >= 0 && (level & ~0xff) != 0;
    if (gLibavLevel <= AV_LOG_FATAL && tinted) return;
    if ((level & 0xff) > gLibavLevel) return;
    av_log_default_callback(context, level, format, arguments);
}

}  // namespace

void TrackExtractor::setDemuxerVerbosity(int verbosity) {
    // The host reports what goes wrong itself, in one line; libavformat's
    // and libavcodec's own diagnostics are for -v.
    static const int kLevels[] = {AV_LOG_FATAL, AV_LOG_WARNING, AV_LOG_VERBOSE};
    const int last = static_cast<int>(sizeof(kLevels) / sizeof(kLevels[0])) - 1;
    gLibavLevel = kLevels[verbosity < 0 ? 0 : (verbosity > last ? last : verbosity)];
    av_log_set_level(gLibavLevel);
    av_log_set_callback(filteredLibavLog);
}

sp<TrackExtractor> TrackExtractor::open(const char* path, const HostOptions& options,
                                        std::string* error, int streamIndex, Contents* contents) {
    // Nothing thrown on the way (an allocation refused) leaves the host.
    try {
        return openInput(path, options, streamIndex, contents, error);
    } catch (const std::exception& e) {
        *error = "cannot read " + InputStream::nameInMessages(path) + ": " + e.what();
        return nullptr;
    }
}

sp<TrackExtractor> TrackExtractor::openInput(const char* path, const HostOptions& options,
                                             int streamIndex, Contents* contents,
                                             std::string* error) {
    boundDemuxerAllocations();
    const std::string namedPath = InputStream::nameInMessages(path);
    const char* named = namedPath.c_str();
    std::unique_ptr<InputStream> input = InputStream::open(path, error);
    if (!input) return nullptr;
    // libavformat looks for more chunks behind a WAVE file's data chunk
    // until the input ends; it reads no further than the data here.
    endInputWithData(*input);

    AVFormatContext* opened = avformat_alloc_context();
    if (opened == nullptr) {
        *error = "cannot read " + namedPath + ": " + avError(AVERROR(ENOMEM));
        return nullptr;
    }
    opened->pb = input->avio();
    opened->interrupt_callback.callback = [](void*) {
        return InputStream::stopRequested() ? 1 : 0;
    };
    // An MP4's edit list only shifts the times: libavformat would otherwise
    // drop the packets outside it, and with them the one an HE-AAC decoder
    // needs to hand out the presentation's last frames past its SBR delay.
    // kzdecode cuts the decoded audio to the window itself.
    AVDictionary* demuxerOptions = nullptr;
    av_dict_set(&demuxerOptions, "advanced_editlist", "0", 0);
    int err = avformat_open_input(&opened, path, nullptr, &demuxerOptions);
    av_dict_free(&demuxerOptions);
    if (err < 0) {
        *error = "cannot read " + namedPath + ": " + demuxerError(err);
        return nullptr;
    }
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);

    const std::vector<StatedParameters> stated = statedParameters(*format);
    err = avformat_find_stream_info(format.get(), nullptr);
    if (err < 0) {
        __android_log_print(KZ_LOG_WARN, kLogTag, "probing %s failed: %s", path,
                            avError(err).c_str());
    }
    const Contents found = listContents(path, *input, format.get(), options, stated);
    if (contents) *contents = found;
    const int index = chooseTrack(*format, found, streamIndex, named, error);
    if (index < 0) return nullptr;
    AVStream* stream = format->streams[index];
    const std::string lateIndex = lateIndexRefusal(named, *format, *stream, *input);
    if (!lateIndex.empty()) {
        *error = lateIndex;
        return nullptr;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
    }

    const TrackContext track = trackContext(path, *input, format.get(), index, options, stated);
    const TrackPackagerRow* row = packagerFor(track);
    std::unique_ptr<TrackPackager> packager = row->create(track, error);
    if (!packager) {
        *error = namedPath + ": " + *error;
        return nullptr;
    }

    const PresentationWindow presentation = presentationOf(*format, *stream, *input);
    sp<TrackExtractor> extractor = new TrackExtractor(std::move(input), format.release(), index);
    extractor->mPresentation = presentation;
    extractor->mPackager = std::move(packager);

    MetaData* meta = extractor->mFormat.get();
    meta->setCString(android::kKeyMimeType, *row->mimeType);
    meta->setInt32(android::kKeyChannelCount, track.containerChannels);
    meta->setInt32(android::kKeySampleRate, track.containerSampleRate);
    // The track lasts what it presents, where the container says so.
    if (presentation.length >= 0) {
        meta->setInt64(android::kKeyDuration,
                       av_rescale(presentation.length, 1000000, presentation.rate));
    } else if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0) {
        meta->setInt64(android::kKeyDuration,
                       av_rescale_q(stream->duration, stream->time_base, kMicroseconds));
    } else if (extractor->mFormatContext->duration != AV_NOPTS_VALUE) {
        meta->setInt64(android::kKeyDuration, extractor->mFormatContext->duration);
    }
    // Only a duration libavformat gave can be its estimate; a packager may
    // state one from the file's header where it gave none.
    int64_t durationUs = 0;
    extractor->mDurationEstimated =
        meta->findInt64(android::kKeyDuration, &durationUs) &&
        extractor->mFormatContext->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    // A cut ASF file's header still states the whole file's length, where
    // libavformat estimates one from what is left.
    const int64_t asfDurationUs =
        presentation.length >= 0 ? -1 : asfCutFileDurationUs(*extractor->mInput);
    if (asfDurationUs > 0) {
        meta->setInt64(android::kKeyDuration, asfDurationUs);
        extractor->mDurationEstimated = false;
    }
    extractor->mPackager->describe(meta);
    __android_log_print(KZ_LOG_INFO, kLogTag, "%s: track %d (%s) served by the %s packager", path,
                        index, avcodec_get_name(stream->codecpar->codec_id), row->family);
    return extractor;
}

std::string TrackExtractor::tag(const char* key) const {
    const AVDictionary* const places[] = {mFormatContext->metadata,
                                          mFormatContext->streams[mStreamIndex]->metadata};
    for (const AVDictionary* place : places) {
        const AVDictionaryEntry* entry = av_dict_get(place, key, nullptr, 0);
        if (entry != nullptr && entry->value[0] != '\0') return entry->value;
    }
    return "";
}

bool TrackExtractor::durationEstimated() const { return mDurationEstimated; }

std::string TrackExtractor::cutShort() const {
    AVStream* stream = mFormatContext->streams[mStreamIndex];
    const int entries = avformat_index_get_entries_count(stream);
    const int64_t fileBytes = mFormatContext->pb ? avio_size(mFormatContext->pb) : -1;
    if (entries <= 0 || fileBytes <= 0) return "";
    // The index lists the track's packets in time order, and a file lays
    // them out in that order too: the last one ends furthest in.
    const AVIndexEntry* last = avformat_index_get_entry(stream, entries - 1);
    if (last == nullptr || last->pos < 0 || last->size <= 0) return "";
    const int64_t indexedBytes = last->pos + last->size;
    if (indexedBytes <= fileBytes) return "";
    return "the file is cut short: it holds " + std::to_string(fileBytes) + " bytes of the " +
           std::to_string(indexedBytes) + " its index describes";
}

TrackExtractor::TrackExtractor(std::unique_ptr<InputStream> input, AVFormatContext* format,
                               int streamIndex)
    : mInput(std::move(input)),
      mFormatContext(format),
      mStreamIndex(streamIndex),
      mPacket(av_packet_alloc()),
      mFormat(new MetaData),
      mQueue(8, nullptr),
      mQueueHead(0),
      mQueueCount(0),
      mLeadingSent(false),
      mLeadingQueued(0),
      mSeeked(false),
      mEnded(false),
      mEndStatus(android::ERROR_END_OF_STREAM),
      mHeldPacket(av_packet_alloc()),
      mHeldTimeUs(kNoTime),
      mSkipUntilUs(kNoTime),
      mNextPacketUs(kNoTime),
      mLastTimeUs(0),
      mSeekTimeUs(0) {}

TrackExtractor::~TrackExtractor() {
    dropQueued();
    mPackager.reset();
    av_packet_free(&mPacket);
    av_packet_free(&mHeldPacket);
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

void TrackExtractor::endTrack(const std::string& why) {
    // The first reason is the one that ended the track.
    if (mFailure.empty()) mFailure = why;
    mEnded = true;
    mEndStatus = android::UNKNOWN_ERROR;
    __android_log_print(KZ_LOG_ERROR, kLogTag, "%s", mFailure.c_str());
}

void TrackExtractor::dropQueued() {
    while (mQueueCount > 0) {
        mQueue[mQueueHead]->release();
        mQueueHead = (mQueueHead + 1) % mQueue.size();
        --mQueueCount;
    }
    mLeadingQueued = 0;
}

SeekOutcome TrackExtractor::seekByTime(int64_t timeUs) {
    AVStream* stream = mFormatContext->streams[mStreamIndex];
    const int64_t target = av_rescale_q(timeUs, kMicroseconds, stream->time_base);
    int err = av_seek_frame(mFormatContext, mStreamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (err < 0) {
        __android_log_print(KZ_LOG_WARN, kLogTag, "seek to %lld us failed: %s",
                            static_cast<long long>(timeUs), avError(err).c_str());
        return SeekOutcome::kStayed;
    }
    return SeekOutcome::kMoved;
}

void TrackExtractor::seekTo(int64_t timeUs) {
    dropQueued();
    // A track ended on purpose stays ended.
    if (!mFailure.empty()) return;
    mSeeked = true;
    mSeekTimeUs = timeUs;
    mEnded = false;
    mEndStatus = android::ERROR_END_OF_STREAM;
    SeekOutcome outcome = mPackager->seek(timeUs);
    const bool byTime = outcome == SeekOutcome::kByTime;
    if (byTime) outcome = seekByTime(timeUs);
    if (outcome == SeekOutcome::kPastEnd) {
        mEnded = true;
        return;
    }
    if (outcome == SeekOutcome::kMoved) mNextPacketUs = kNoTime;
    // Input that cannot be repositioned (a pipe, a stream without an
    // index) is read on to the asked time, and so is a seek by time, which
    // may land well before it (on an index point, or where a demuxer that
    // could not move stayed while reporting success).
    av_packet_unref(mHeldPacket);
    mSkipUntilUs = byTime || outcome == SeekOutcome::kStayed ? timeUs : kNoTime;
    mPackager->seeked(outcome == SeekOutcome::kMoved);
}

int64_t TrackExtractor::packetTimeUs(const AVPacket& packet) {
    const AVStream* stream = mFormatContext->streams[mStreamIndex];
    const int64_t timestamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    int64_t timeUs = timestamp == AV_NOPTS_VALUE
                         ? mNextPacketUs
                         : av_rescale_q(timestamp, stream->time_base, kMicroseconds);
    mNextPacketUs = kNoTime;
    if (timeUs != kNoTime) {
        mLastTimeUs = timeUs;
        if (packet.duration > 0) {
            mNextPacketUs =
                timeUs + av_rescale_q(packet.duration, stream->time_base, kMicroseconds);
        }
    }
    return timeUs;
}

void TrackExtractor::demuxerFailed(int err) {
    endTrack(
        "reading " +
        (mFormatContext->url ? InputStream::nameInMessages(mFormatContext->url) : "the input") +
        " failed after " + secondsText(mLastTimeUs) + ": " + demuxerError(err));
}

bool TrackExtractor::skippedForward(int64_t timeUs) {
    if (timeUs == kNoTime) {
        endTrack("cannot seek to " + secondsText(mSkipUntilUs) +
                 ": the input cannot be repositioned there, and its audio carries no times to "
                 "find that point by reading on");
        return true;
    }
    if (timeUs <= mSkipUntilUs) {
        // The latest packet that starts at or before the asked time holds it.
        av_packet_unref(mHeldPacket);
        av_packet_move_ref(mHeldPacket, mPacket);
        mHeldTimeUs = timeUs;
        return true;
    }
    mSkipUntilUs = kNoTime;
    if (mHeldPacket->data != nullptr) {
        mPackager->packetToBuffers(*mHeldPacket, mHeldTimeUs, *this);
        av_packet_unref(mHeldPacket);
    }
    return false;
}

status_t TrackExtractor::fill() {
    while (mQueueCount == 0) {
        if (mEnded) return mEndStatus;
        int err = av_read_frame(mFormatContext, mPacket);
        if (err < 0) {
            mEnded = true;
            // A seek read on past the last packet lands on the last one.
            if (mHeldPacket->data != nullptr) {
                mPackager->packetToBuffers(*mHeldPacket, mHeldTimeUs, *this);
                av_packet_unref(mHeldPacket);
            }
            mSkipUntilUs = kNoTime;
            mPackager->endOfStream(*this);
            // A stop that was asked, or an input that ended inside a packet,
            // ends the track without a failure of its own.
            if (err != AVERROR_EOF && err != AVERROR_EXIT &&
                !inputEndedInsidePacket(*mFormatContext->pb, err)) {
                demuxerFailed(err);
            }
            continue;
        }
        if (mPacket->stream_index == mStreamIndex) {
            const int64_t timeUs = mPackager->packetTimeUs(*mPacket, packetTimeUs(*mPacket));
            if (mSkipUntilUs == kNoTime || !skippedForward(timeUs)) {
                mPackager->packetToBuffers(*mPacket, timeUs, *this);
            }
        }
        av_packet_unref(mPacket);
    }
    return android::OK;
}

status_t TrackExtractor::read(MediaBuffer** out, const ReadOptions* options) {
    *out = nullptr;
    // Nothing thrown while demuxing (an allocation refused) leaves the host.
    try {
        return readNext(out, options);
    } catch (const std::exception& e) {
        av_packet_unref(mPacket);
        endTrack(std::string("reading the track failed after ") + secondsText(mLastTimeUs) + ": " +
                 e.what());
        return mEndStatus;
    }
}

status_t TrackExtractor::readNext(MediaBuffer** out, const ReadOptions* options) {
    int64_t seekTimeUs;
    ReadOptions::SeekMode mode;
    if (options && options->getSeekTo(&seekTimeUs, &mode)) seekTo(seekTimeUs);
    if (!mLeadingSent) {
        // Leading buffers go out once, before the first payload even when
        // the first read seeks.
        mLeadingSent = true;
        mPackager->start(*this);
        mLeadingQueued = mQueueCount;
    }
    status_t err = fill();
    if (err != android::OK) return err;
    MediaBuffer* buffer = mQueue[mQueueHead];
    mQueueHead = (mQueueHead + 1) % mQueue.size();
    --mQueueCount;
    int64_t timeUs;
    if (mLeadingQueued > 0) {
        --mLeadingQueued;
    } else if (mSeeked && !buffer->meta_data()->findInt64(android::kKeyTime, &timeUs)) {
        // A decoder takes its time base after a seek from the buffers it
        // reads; an untimed one would give it none. The audio stops here.
        buffer->release();
        dropQueued();
        endTrack("the file gives no time for its audio after " + secondsText(mLastTimeUs) +
                 " following the seek to " + secondsText(mSeekTimeUs) + "; decoding stops there");
        return mEndStatus;
    }
    *out = buffer;
    return android::OK;
}

}  // namespace kzhost
