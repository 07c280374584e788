#pragma once

#include <string>

#include "AacStreams.h"

namespace aactest {

// Streams encoded at test time with ffmpeg's AAC encoder (noise
// substitution off, as it is random), from a test signal of tones, a sweep
// and bursts that switch the encoder's windows.
struct EncodedStream {
    const char* name;
    int sampleRate;
    // "mono", "stereo" or "5.1".
    const char* layout;
    // Extra encoder options, e.g. the LTP profile.
    const char* options;
};

// Encodes the stream into an .m4a of this test run (once) and returns its path.
std::string encodeStream(const EncodedStream& stream);

// Encodes and demuxes; fails the calling test when either step fails.
AacTrack loadEncoded(const EncodedStream& stream);

}  // namespace aactest
