/*
 * Tells whether an MP4's audio is out of reach on input that cannot seek, by asking the input if
 * the offset of the stream's first index entry can still be read.
 */
#include "LateIndex.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>

namespace kzhost {

std::string lateIndexRefusal(const char* path, const AVFormatContext& format,
                             const AVStream& stream, const InputStream& input) {
    if (input.seekable() || strncmp(format.iformat->name, "mov,", 4) != 0) return "";
    const AVIndexEntry* first = avformat_index_get_entry(const_cast<AVStream*>(&stream), 0);
    // A stream without index entries gives no refusal.
    if (first == nullptr || input.canReadFrom(static_cast<uint64_t>(first->pos))) return "";
    return std::string(path) +
           " is an MP4 whose index (moov) comes after its audio, and input that cannot seek "
           "cannot go back to the audio once the index is read; name the file itself, or move "
           "the index to the front (ffmpeg -i IN -c copy -movflags +faststart OUT.m4a)";
}

}  // namespace kzhost
