#pragma once

// What a container holds: the extractor lists it when it opens a file, the
// track choice picks from it, and the command names it in messages.

#include <cstdint>
#include <string>
#include <vector>

namespace kzhost {

// One audio track of a container, as the demuxer sees it.
struct AudioTrack {
    int index;          // the container's stream index, as ffprobe numbers streams
    std::string codec;  // libavcodec's name: "aac", "mp3"
    // As probing found them; the track format announces the container's
    // own for the track served.
    int32_t sampleRate;
    int32_t channels;
    bool decodable;  // a packager serves it to one of the plugin's decoders
};

// What a container holds, for a listing and for messages.
struct Contents {
    std::string container;  // libavformat's name for it
    std::vector<AudioTrack> audioTracks;
};

// The stream index that asks for the first audio track kzdecode decodes.
constexpr int kFirstDecodableTrack = -1;

}  // namespace kzhost
