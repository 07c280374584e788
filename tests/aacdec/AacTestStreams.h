#pragma once

#include <string>

#include "AdtsStreams.h"

namespace kztest {

// Streams encoded once per test binary, with the path of their ADTS file.
struct EncodedStream {
    std::string path;
    AacUnits stream;
};

const EncodedStream& lcStereo44100();      // AAC LC, 44100 Hz, stereo, 3 s
const EncodedStream& lcSurround48000();    // AAC LC, 48000 Hz, 5.1, 2 s
const EncodedStream& mainStereo48000();    // AAC Main, 48000 Hz, stereo, 2 s
const EncodedStream& mainMono44100();      // AAC Main, 44100 Hz, mono, 1 s
const EncodedStream& mainSurround48000();  // AAC Main, 48000 Hz, 5.1, 1 s
const EncodedStream& mainOctal48000();     // AAC Main, 48000 Hz, 7.1, 1 s
const EncodedStream& mainOctal24000();     // AAC Main, 24000 Hz, 7.1, 1 s

// The corpus's implicitly signalled HE-AACv2 stream in ADTS framing;
// empty when the corpus is absent.
const EncodedStream& implicitSbrPs();

}  // namespace kztest
