// The presentation window of a track, from the record its container keeps
// of the encoder's delay and end padding. libavformat applies an MP4 edit
// list to the packet times but does not say whether the file had one, nor
// cut the padding; a WAV's fact chunk it reports as a duration without
// checking it. The boxes and chunks that decide are read here.

#include "PresentationWindow.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "InputStream.h"
#include "LittleEndian.h"
#include "RiffFormat.h"
#include "WavGeometry.h"

namespace kzhost {

namespace {

using Source = PresentationWindow::Source;

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint64_t be64(const uint8_t* p) { return (uint64_t{be32(p)} << 32) | be32(p + 4); }

// One ISO box: where its body lies in the input.
struct Box {
    char type[4];
    uint64_t body;
    uint64_t end;
};

// The box at `at` that ends by `limit`; false at the end or on a size that
// does not fit.
bool boxAt(InputStream& input, uint64_t at, uint64_t limit, Box* box) {
    uint8_t header[16];
    if (at + 8 > limit || input.readAt(at, header, 8) != 8) return false;
    uint64_t size = be32(header);
    uint64_t body = at + 8;
    if (size == 1) {
        if (input.readAt(at + 8, header + 8, 8) != 8) return false;
        size = be64(header + 8);
        body = at + 16;
    } else if (size == 0) {
        size = limit - at;
    }
    if (size < body - at || size > limit - at) return false;
    memcpy(box->type, header + 4, 4);
    box->body = body;
    box->end = at + size;
    return true;
}

// The first child of `type` in [from, to).
bool findChild(InputStream& input, uint64_t from, uint64_t to, const char* type, Box* found) {
    Box box;
    for (uint64_t at = from; boxAt(input, at, to, &box); at = box.end) {
        if (memcmp(box.type, type, 4) == 0) {
            *found = box;
            return true;
        }
    }
    return false;
}

// A field of a full box whose version 1 widens the fields before it: the
// 32-bit word at `offset0` in version 0, at `offset1` in version 1.
bool fullBoxWord(InputStream& input, const Box& box, uint64_t offset0, uint64_t offset1,
                 uint32_t* value) {
    uint8_t version = 0;
    uint8_t word[4];
    if (input.readAt(box.body, &version, 1) != 1) return false;
    const uint64_t at = box.body + (version == 1 ? offset1 : offset0);
    if (at + 4 > box.end || input.readAt(at, word, 4) != 4) return false;
    *value = be32(word);
    return true;
}

// What an MP4 track's edit list says: the empty time before the media, the
// first media edit's start and length, how many media edits there are.
struct EditList {
    uint32_t movieTimescale = 0;
    uint32_t mediaTimescale = 0;
    int64_t mediaStart = -1;
    uint64_t mediaDuration = 0;  // in the movie's timescale
    int mediaEdits = 0;
};

bool readEditList(InputStream& input, const Box& elst, EditList* edits) {
    uint8_t head[8];
    if (input.readAt(elst.body, head, 8) != 8) return false;
    const bool wide = head[0] == 1;
    const uint64_t entrySize = wide ? 20 : 12;
    const uint64_t count = be32(head + 4);
    // The count comes from the file: only the entries the box holds count.
    const uint64_t held = (elst.end - elst.body - 8) / entrySize;
    for (uint64_t i = 0; i < count && i < held; ++i) {
        uint8_t entry[20];
        if (input.readAt(elst.body + 8 + i * entrySize, entry, entrySize) != entrySize) break;
        const int64_t mediaTime =
            wide ? static_cast<int64_t>(be64(entry + 8)) : static_cast<int32_t>(be32(entry + 4));
        if (mediaTime < 0) continue;  // an empty edit
        if (edits->mediaEdits++ == 0) {
            edits->mediaStart = mediaTime;
            edits->mediaDuration = wide ? be64(entry) : be32(entry);
        }
    }
    return edits->mediaEdits > 0;
}

// The edit list of the track whose tkhd names `trackId`.
bool findEditList(InputStream& input, int trackId, EditList* edits) {
    Box top, moov, mvhd, trak, tkhd, edts, elst, mdia, mdhd;
    uint64_t at = 0;
    bool found = false;
    while (!found && boxAt(input, at, UINT64_MAX, &top)) {
        if (memcmp(top.type, "moov", 4) == 0) {
            moov = top;
            found = true;
        }
        at = top.end;
    }
    if (!found || !findChild(input, moov.body, moov.end, "mvhd", &mvhd) ||
        !fullBoxWord(input, mvhd, 12, 20, &edits->movieTimescale)) {
        return false;
    }
    for (at = moov.body; boxAt(input, at, moov.end, &trak); at = trak.end) {
        uint32_t id = 0;
        if (memcmp(trak.type, "trak", 4) != 0 ||
            !findChild(input, trak.body, trak.end, "tkhd", &tkhd) ||
            !fullBoxWord(input, tkhd, 12, 20, &id) || static_cast<int>(id) != trackId) {
            continue;
        }
        if (!findChild(input, trak.body, trak.end, "mdia", &mdia) ||
            !findChild(input, mdia.body, mdia.end, "mdhd", &mdhd) ||
            !fullBoxWord(input, mdhd, 12, 20, &edits->mediaTimescale)) {
            return false;
        }
        return findChild(input, trak.body, trak.end, "edts", &edts) &&
               findChild(input, edts.body, edts.end, "elst", &elst) &&
               readEditList(input, elst, edits);
    }
    return false;
}

// The frames the track's packets span on the timeline at `rate`: from the
// first packet's time to the last's end, by the demuxer's index.
bool indexSpan(AVStream& stream, int32_t rate, int64_t* first, int64_t* end) {
    const int entries = avformat_index_get_entries_count(&stream);
    const int frameSize = stream.codecpar->frame_size;
    if (entries <= 0 || frameSize <= 0) return false;
    const AVRational frames = {1, rate};
    *first =
        av_rescale_q(avformat_index_get_entry(&stream, 0)->timestamp, stream.time_base, frames);
    *end = av_rescale_q(avformat_index_get_entry(&stream, entries - 1)->timestamp, stream.time_base,
                        frames) +
           frameSize;
    return *end > *first;
}

// libavformat has shifted the packet times by the edit list (an empty
// first edit's length later, the first media edit's start earlier): the
// presentation starts at the stream's start time and lasts the first media
// edit's duration. Later media edits, which would splice in other parts of
// the media, are not followed: libavformat plays the media on from the
// first.
bool editListWindow(AVStream& stream, InputStream& input, PresentationWindow* window) {
    EditList edits;
    if (!findEditList(input, stream.id, &edits) || edits.mediaTimescale == 0 ||
        edits.movieTimescale == 0 || stream.start_time == AV_NOPTS_VALUE) {
        return false;
    }
    const AVRational frames = {1, window->rate};
    window->source = Source::kEditList;
    window->start = av_rescale_q(stream.start_time, stream.time_base, frames);
    // A segment of no duration runs to the end of the media.
    if (edits.mediaDuration > 0 &&
        edits.mediaDuration <= static_cast<uint64_t>(INT64_MAX / window->rate)) {
        window->length = av_rescale(static_cast<int64_t>(edits.mediaDuration), window->rate,
                                    edits.movieTimescale);
    }
    window->priming = av_rescale(edits.mediaStart, window->rate, edits.mediaTimescale);
    // Nor does it outlast the media, whose samples' durations say where the
    // media ends (a segment in the movie's coarser timescale may round past
    // it).
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
        const int64_t rest =
            av_rescale_q(stream.duration, stream.time_base, frames) - window->priming;
        if (rest > 0 && (window->length < 0 || window->length > rest)) window->length = rest;
    }
    int64_t first, end;
    if (window->length >= 0 && indexSpan(stream, window->rate, &first, &end)) {
        const int64_t padding = end - window->start - window->length;
        window->padding = padding >= 0 ? padding : -1;
    }
    return true;
}

// An iTunSMPB tag: " 00000000 PRIMING PADDING LENGTH ..." in hex, the
// frames at the track's rate. Trusted only where it fits the track.
bool iTunSmpbWindow(AVFormatContext& format, AVStream& stream, PresentationWindow* window) {
    const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "iTunSMPB", nullptr, 0);
    if (tag == nullptr) tag = av_dict_get(format.metadata, "iTunSMPB", nullptr, 0);
    unsigned zero, priming, padding;
    unsigned long long length;
    if (tag == nullptr ||
        sscanf(tag->value, " %x %x %x %llx", &zero, &priming, &padding, &length) != 4) {
        return false;
    }
    int64_t first, end;
    if (length == 0 || !indexSpan(stream, window->rate, &first, &end) ||
        priming + length > static_cast<unsigned long long>(end - first)) {
        return false;
    }
    window->source = Source::kITunSmpb;
    window->start = first + priming;
    window->length = static_cast<int64_t>(length);
    window->priming = priming;
    window->padding = padding;
    return true;
}

void mp4Window(AVFormatContext& format, AVStream& stream, InputStream& input,
               PresentationWindow* window) {
    if (!editListWindow(stream, input, window)) iTunSmpbWindow(format, stream, window);
}

// A fact chunk's frame count, where it ends inside the last block: some
// writers store the padded count, or nonsense.
uint32_t factFrames(InputStream& input) {
    uint8_t chunk[12];
    for (uint64_t at = 12; input.readAt(at, chunk, 8) == 8;) {
        const uint32_t size = readLe32(chunk + 4);
        if (memcmp(chunk, "data", 4) == 0) return 0;
        if (memcmp(chunk, "fact", 4) == 0) {
            return size >= 4 && input.readAt(at + 8, chunk + 8, 4) == 4 ? readLe32(chunk + 8) : 0;
        }
        at += 8 + uint64_t{size} + (size & 1);
    }
    return 0;
}

void wavWindow(AVFormatContext& format, AVStream&, InputStream& input, PresentationWindow* window) {
    RiffFormat riff;
    std::string error;
    if (!readRiffFormat(input, &riff, &error)) return;
    // PCM has no blocks to pad.
    if (riff.formatTag != android::kWavFormatMsAdpcm &&
        riff.formatTag != android::kWavFormatImaAdpcm) {
        return;
    }
    const int64_t fileSize = avio_size(format.pb);
    WavGeometry geometry;
    if (!wavGeometryOf(riff, fileSize >= 0 ? static_cast<uint64_t>(fileSize) : UINT64_MAX,
                       &geometry) ||
        geometry.dataEnd == UINT64_MAX || geometry.dataEnd <= geometry.dataOffset) {
        return;
    }
    const uint64_t blocks =
        (geometry.dataEnd - geometry.dataOffset + geometry.blockBytes - 1) / geometry.blockBytes;
    const uint64_t decoded = blocks * geometry.framesPerBlock;
    const uint64_t fact = factFrames(input);
    if (fact == 0 || fact <= decoded - geometry.framesPerBlock || fact > decoded) return;
    window->source = Source::kFactChunk;
    window->length = static_cast<int64_t>(fact);
    window->priming = 0;
    window->padding = static_cast<int64_t>(decoded - fact);
}

struct ContainerRow {
    const char* demuxer;  // libavformat's name for the container
    void (*read)(AVFormatContext&, AVStream&, InputStream&, PresentationWindow*);
};

const ContainerRow kContainers[] = {
    {"mov,mp4,m4a,3gp,3g2,mj2", mp4Window},
    {"wav", wavWindow},
};

}  // namespace

PresentationWindow presentationOf(AVFormatContext& format, AVStream& stream, InputStream& input) {
    PresentationWindow window;
    window.rate = stream.codecpar->sample_rate;
    if (window.rate <= 0) return window;
    for (const ContainerRow& row : kContainers) {
        if (strcmp(format.iformat->name, row.demuxer) == 0)
            row.read(format, stream, input, &window);
    }
    // Figures from the file beyond any real track (some 290 days at 44.1
    // kHz) would only overflow the arithmetic that places the window.
    constexpr int64_t kLargest = int64_t{1} << 40;
    if (window.start < -kLargest || window.start > kLargest || window.length > kLargest) {
        PresentationWindow whole;
        whole.rate = window.rate;
        return whole;
    }
    return window;
}

const char* presentationSourceName(PresentationWindow::Source source) {
    static const char* const kNames[] = {"none", "edit list", "iTunSMPB", "fact chunk"};
    return kNames[static_cast<int>(source)];
}

}  // namespace kzhost
