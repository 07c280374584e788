#pragma once

#include <string>

#include "InputStream.h"

extern "C" {
struct AVFormatContext;
struct AVStream;
}

namespace kzhost {

// An MP4 whose index (moov) comes after its audio can be read from input
// that cannot seek only while the audio lies within the bytes the input
// kept: the demultiplexer has read past the audio to find the index and
// cannot go back. The one-line reason when that is so; empty otherwise.
std::string lateIndexRefusal(const char* path, const AVFormatContext& format,
                             const AVStream& stream, const InputStream& input);

}  // namespace kzhost
