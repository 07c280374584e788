#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aactest {

// The first audio track of a file: its AudioSpecificConfig and its raw
// access units (ADTS headers removed).
struct AacTrack {
    std::vector<uint8_t> config;
    std::vector<std::vector<uint8_t>> units;
};

// Demuxes `path` with libavformat; false when it has no AAC track.
bool loadAacTrack(const std::string& path, AacTrack* track);

// Runs ffmpeg with `arguments` ending in an output file name inside a
// scratch folder of this test run; returns that file's path, or "" when
// ffmpeg failed.
std::string encodeWithFfmpeg(const std::string& arguments, const std::string& outputName);

// An independent decode of every access unit of the first audio track,
// without priming trim, as interleaved 16-bit samples in the decoder's own
// channel count and order.
std::vector<int16_t> ffmpegReference(const std::string& path);

// Folder of the real-world streams, or "" when it is absent.
std::string corpusDir();

}  // namespace aactest
