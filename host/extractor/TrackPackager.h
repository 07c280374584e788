#pragma once

// How the extractor turns one demuxed track into the buffers a decoder
// expects. A device's demultiplexer knows, for each codec it serves, what the
// decoder must find in the track format and in each buffer; here that
// knowledge sits in one packager per codec family, chosen from a table.
//
// The contract, for a new packager:
//
// 1. Add `XxxTrack.cpp` beside `WavTrack.cpp` with a class derived from
//    TrackPackager and two free functions, `acceptsXxxTrack` and
//    `createXxxTrack`; declare both in TrackPackagers.h, add ONE row to
//    kTrackPackagers[] in TrackPackagers.cpp, and the file to CMakeLists.txt.
//    Rows are tried in order; the first whose `accepts` says yes serves the
//    track.
// 2. `create` is called once, after libavformat opened the file and probed
//    it. Return null and set *error to one line when the track cannot be
//    served (the command prints it and exits non-zero).
// 3. `decoderName` is the factory name used unless the user names another.
// 4. `describe` fills the codec's keys into the track format. The extractor
//    has already set kKeyMimeType (MediaDefs.h), kKeyChannelCount and
//    kKeySampleRate (the container's own parameters, taken before probing
//    could change them) and kKeyDuration when known; a packager may replace
//    any of them. A packager whose decoder hands the channels out as they
//    lie in the file sets kKeyChannelMask when the container names their
//    speakers.
// 5. `start` may queue leading buffers (an in-band description, a decoder
//    information record): they reach the decoder before any payload. They
//    are sent once per extractor; a seek does not send them again.
// 6. `packetToBuffers` turns one demuxed packet of the track into zero or
//    more queued buffers. Take each from `out.acquire(bytes)` (a pooled
//    buffer with its range [0, bytes) and empty metadata), fill it, set its
//    range and kKeyTime (microseconds) and `out.queue` it. `timeUs` is what
//    `packetTimeUs` said: the packet's presentation time, or the time the
//    packets before it reach when it has none, or kNoTime when neither is
//    known. After a seek every
//    payload buffer must carry a time; one without ends the track.
//    `out.endTrack(why)` ends the track early with an error status, for a
//    stream that changes mid-way or a packet the packager cannot serve.
// 7. `seek` may reposition the demuxer itself where the container's own
//    seeking cannot be trusted; by default the extractor seeks by time.
//    `seeked` then tells the packager that the demuxer was repositioned
//    (or, when `moved` is false, that it stayed where it was): drop any
//    partial state.
// 8. `endOfStream` may queue what the packager still holds when the track
//    ends.
// Buffers are copied from the packet; a packager keeps no pointer into it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "HostOptions.h"
#include "TrackKeys.h"
#include "TrackTime.h"
#include "framework/MediaBuffer.h"
#include "framework/MetaData.h"

extern "C" {
struct AVFormatContext;
struct AVStream;
struct AVPacket;
}

namespace kzhost {

class InputStream;

// How a packager's own seek went.
enum class SeekOutcome {
    kByTime,   // not handled: the extractor seeks by time through libavformat
    kMoved,    // the demuxer now reads from the asked time
    kStayed,   // the input could not be repositioned
    kPastEnd,  // the time lies past the end of the track, which now ends
};

// What a packager learns about the track it serves.
struct TrackContext {
    const char* path;
    // The one open of the file, for headers the packager reads itself.
    InputStream& input;
    AVFormatContext* format;
    AVStream* stream;
    const HostOptions& options;
    // The container's own parameters, read before stream probing (which
    // reports, for instance, AAC with implicit SBR at the doubled rate).
    int32_t containerSampleRate;
    int32_t containerChannels;
};

// Where a packager puts the buffers it makes, in delivery order.
class TrackOutput {
public:
    virtual android::MediaBuffer* acquire(size_t bytes) = 0;
    virtual void queue(android::MediaBuffer* buffer) = 0;
    // Ends the track early with an error status; `why` is one line in the
    // user's terms that says what happened and at what time.
    virtual void endTrack(const std::string& why) = 0;

protected:
    virtual ~TrackOutput() = default;
};

class TrackPackager {
public:
    virtual ~TrackPackager() = default;

    virtual const char* decoderName() const = 0;
    virtual void describe(android::MetaData* format) = 0;
    virtual void start(TrackOutput& out) { (void)out; }
    // The time of the packet's audio: the demuxer's (`demuxerTimeUs`, which
    // may be kNoTime), or that of a clock the packager keeps itself. Called
    // once for every packet, also for packets a seek reads past.
    virtual int64_t packetTimeUs(const AVPacket& packet, int64_t demuxerTimeUs) {
        (void)packet;
        return demuxerTimeUs;
    }
    virtual void packetToBuffers(const AVPacket& packet, int64_t timeUs, TrackOutput& out) = 0;
    virtual SeekOutcome seek(int64_t timeUs) {
        (void)timeUs;
        return SeekOutcome::kByTime;
    }
    virtual void seeked(bool moved) { (void)moved; }
    virtual void endOfStream(TrackOutput& out) { (void)out; }
    // The duration the file's own header states when it is longer than the
    // file holds (a cut file, whose demuxer times only what is there), in
    // microseconds; -1 when the header states none or the file holds it all.
    virtual int64_t announcedDurationUs() const { return -1; }
};

// One row of the packager table.
struct TrackPackagerRow {
    const char* family;
    // kKeyMimeType of the track (MediaDefs.h).
    const char* const* mimeType;
    bool (*accepts)(const TrackContext& track);
    std::unique_ptr<TrackPackager> (*create)(const TrackContext& track, std::string* error);
};

// Copies `bytes` into a fresh buffer stamped with `timeUs` (unless kNoTime)
// and queues it: the common case of one buffer per packet.
void queueCopy(TrackOutput& out, const void* bytes, size_t size, int64_t timeUs);

// A codec record the extractor hands to a decoder (a configuration, a
// decoder information record) may hold at most `bound` bytes, a bound set
// far beyond any real one: a larger one is refused, before any decoder sees
// it, with a one-line reason naming `what` in *error.
bool codecRecordFits(size_t size, size_t bound, const char* what, std::string* error);

}  // namespace kzhost
