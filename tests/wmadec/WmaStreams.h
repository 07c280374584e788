#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WmaTestUtil.h"

namespace kztest {

// A WMA track taken apart as a device's demultiplexer hands it over: the
// decoder information, then one payload per packet with its time.
struct WmaStream {
    Bytes decoderInfo;
    std::vector<Bytes> packets;  // without length prefixes
    std::vector<int64_t> timesUs;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t blockAlign = 0;
};

// Encodes a few seconds of a test signal with ffmpeg's encoder (wmav1 or
// wmav2) into the build tree, once per parameter set. Empty on failure.
std::string encodeWma(const std::string& codec, int rate, int channels, int bitRate,
                      double seconds);

// Demultiplexes the first audio track of an ASF file with libavformat.
bool loadWma(const std::string& path, WmaStream* stream);

// An independent decode: ffmpeg -i path -f s16le -.
Bytes referencePcm(const std::string& path);

// Largest difference between two 16-bit sample streams over their common length.
int maxSampleDifference(const Bytes& a, const Bytes& b);

}  // namespace kztest
