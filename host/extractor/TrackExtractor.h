#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BufferPool.h"
#include "Contents.h"
#include "HostOptions.h"
#include "InputStream.h"
#include "PresentationWindow.h"
#include "TrackPackager.h"
#include "framework/MediaSource.h"

extern "C" {
struct AVFormatContext;
struct AVPacket;
}

namespace kzhost {

// One audio track of a file, served as a device's demultiplexer serves
// it to the decoder that will take it: the track format carries the keys of
// the codec, buffers carry kKeyTime, and a seek request in the read options
// repositions the demuxer.
class TrackExtractor : public android::MediaSource, private TrackOutput {
public:
    // Opens the stream `streamIndex` of `path` (a file, a FIFO, /dev/stdin:
    // it is opened once and read through), or its first audio track a
    // packager serves; null with a one-line reason in *error when the input
    // cannot be read, or that track does not exist or holds audio kzdecode
    // does not decode. `contents`, when given, learns what the container
    // holds whenever it could be read, also when no track is taken.
    static android::sp<TrackExtractor> open(const char* path, const HostOptions& options,
                                            std::string* error,
                                            int streamIndex = kFirstDecodableTrack,
                                            Contents* contents = nullptr);

    // How much libavformat says on stderr: 0 only fatal errors, 1 warnings,
    // 2 and more its verbose lines.
    static void setDemuxerVerbosity(int verbosity);

    // The container's index of the stream served.
    int streamIndex() const { return mStreamIndex; }
    // The file's tag of libavformat's common name `key` ("title", "artist",
    // "date", ...), or the track's own when the file has none; "" when
    // neither has one.
    std::string tag(const char* key) const;

    // The decoder name the track's codec implies.
    const char* decoderName() const { return mPackager->decoderName(); }

    android::status_t start(android::MetaData* params = nullptr) override;
    android::status_t stop() override;
    android::sp<android::MetaData> getFormat() override;
    android::status_t read(android::MediaBuffer** out,
                           const ReadOptions* options = nullptr) override;

    // The announced duration is libavformat's guess from the bit rate (an
    // ADTS stream has no index), not a length the container states.
    bool durationEstimated() const;
    // "the file is cut short: ..." when the file ends before the audio its
    // own index places in it (a cut MP4 whose index leads); "" when not, or
    // when it has no index or no known size.
    std::string cutShort() const;
    // The duration the file's header states where it holds less: -1 when
    // it states none or holds it all.
    int64_t announcedDurationUs() const { return mPackager->announcedDurationUs(); }

    // Where the presented audio lies on the track's timeline.
    const PresentationWindow& presentation() const { return mPresentation; }

    // Buffers handed to the decoder and not yet released.
    size_t outstandingBuffers() const;

    // Why the extractor ended the track early on purpose (a stream that changes mid-way, a buffer
    // it cannot time, a demuxer error), as one line in the user's terms; empty while the track is
    // whole.
    const std::string& failure() const { return mFailure; }

protected:
    ~TrackExtractor() override;

private:
    TrackExtractor(std::unique_ptr<InputStream> input, AVFormatContext* format, int streamIndex);

    static android::sp<TrackExtractor> openInput(const char* path, const HostOptions& options,
                                                 int streamIndex, Contents* contents,
                                                 std::string* error);

    android::MediaBuffer* acquire(size_t bytes) override;
    void queue(android::MediaBuffer* buffer) override;
    void endTrack(const std::string& why) override;

    android::status_t readNext(android::MediaBuffer** out, const ReadOptions* options);
    void seekTo(int64_t timeUs);
    SeekOutcome seekByTime(int64_t timeUs);
    void dropQueued();
    // Reads packets until a buffer is queued; the status ends the track.
    android::status_t fill();
    void demuxerFailed(int err);
    // While a seek is made by reading on: whether the packet in mPacket at
    // `timeUs` was held back or dropped rather than served.
    bool skippedForward(int64_t timeUs);
    // The packet's presentation time, or where the packets before it end.
    int64_t packetTimeUs(const AVPacket& packet);

    // Outlives the demuxer, which reads through it.
    std::unique_ptr<InputStream> mInput;
    AVFormatContext* mFormatContext;
    int mStreamIndex;
    AVPacket* mPacket;
    std::unique_ptr<TrackPackager> mPackager;
    bool mDurationEstimated = false;  // libavformat's duration, from the bit rate
    android::sp<android::MetaData> mFormat;
    BufferPool mPool;
    // Queued buffers in delivery order: a ring that only grows.
    std::vector<android::MediaBuffer*> mQueue;
    size_t mQueueHead;
    size_t mQueueCount;
    bool mLeadingSent;
    // Leading buffers still queued: they need no time.
    size_t mLeadingQueued;
    // A seek happened: from then on every payload buffer must carry a time.
    bool mSeeked;
    bool mEnded;
    // What reads answer once the track has ended: end of stream, or a
    // failure when the track was ended on purpose.
    android::status_t mEndStatus;
    // A seek made by reading on: the asked time (kNoTime when none is under
    // way) and the latest packet at or before it.
    AVPacket* mHeldPacket;
    int64_t mHeldTimeUs;
    int64_t mSkipUntilUs;
    // The time the last packet's duration reaches, kNoTime when unknown.
    int64_t mNextPacketUs;
    // The time of the last packet that had one, and of the last seek, for
    // messages.
    int64_t mLastTimeUs;
    int64_t mSeekTimeUs;
    std::string mFailure;
    PresentationWindow mPresentation;
};

}  // namespace kzhost
