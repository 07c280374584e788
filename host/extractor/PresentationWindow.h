#pragma once

#include <cstdint>

extern "C" {
struct AVFormatContext;
struct AVStream;
}

namespace kzhost {

class InputStream;

// Where the presented audio lies on the track's timeline, as the container
// records it: the frames the encoder put before it (priming) and after it
// (padding) are decoded but are not part of what the file presents.
struct PresentationWindow {
    enum class Source { kNone, kEditList, kITunSmpb, kFactChunk };
    Source source = Source::kNone;
    // Frames count at `rate` (the track's own sample rate).
    int32_t rate = 0;
    // The timeline frame the presentation starts at.
    int64_t start = 0;
    // The presented frames; kToTheEnd when the record gives no length.
    int64_t length = -1;
    // As the record states them, for listings; -1 when it does not say.
    int64_t priming = -1;
    int64_t padding = -1;
};

constexpr int64_t kToTheEnd = -1;

// The window of `stream`: an MP4's edit list, or its iTunSMPB tag where it
// has no edit list; a WAV ADPCM track's fact chunk where its frame count
// ends inside the last block; otherwise the whole decoded track.
PresentationWindow presentationOf(AVFormatContext& format, AVStream& stream, InputStream& input);

// "edit list", "iTunSMPB", "fact chunk", "none".
const char* presentationSourceName(PresentationWindow::Source source);

}  // namespace kzhost
