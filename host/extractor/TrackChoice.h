#pragma once

// Which of a container's streams the extractor serves: the audio tracks a
// packager accepts, the one asked for or the first of them, and messages
// that name what the container holds when the choice fails.

#include <string>
#include <vector>

#include "Contents.h"
#include "TrackPackager.h"

namespace kzhost {

// A stream's rate and channel count as the container states them, read
// before probing decodes anything (probing reports, for instance, AAC with
// implicit SBR at the doubled rate).
struct StatedParameters {
    int32_t sampleRate;
    int32_t channels;
};

// Every stream's stated parameters, in stream order.
std::vector<StatedParameters> statedParameters(const AVFormatContext& format);

// The context a packager sees for stream `index`, with the stated
// parameters where the container gave them and the probed ones otherwise.
TrackContext trackContext(const char* path, InputStream& input, AVFormatContext* format, int index,
                          const HostOptions& options, const std::vector<StatedParameters>& stated);

// The first packager row that accepts the track; null when none does.
const TrackPackagerRow* packagerFor(const TrackContext& track);

// The container and its audio tracks.
Contents listContents(const char* path, InputStream& input, AVFormatContext* format,
                      const HostOptions& options, const std::vector<StatedParameters>& stated);

// The stream index to serve: `wanted`, or the first decodable audio track
// for kFirstDecodableTrack; -1 with a one-line reason naming what the
// container holds.
int chooseTrack(const AVFormatContext& format, const Contents& contents, int wanted,
                const char* path, std::string* error);

// "aac audio at 44100 Hz, 2 channels (mov,mp4,m4a,3gp,3g2,mj2 container)".
std::string trackDescription(const AVFormatContext& format, const AVStream& stream);

// What kzdecode decodes, for a refusal.
extern const char kDecodedFormats[];

}  // namespace kzhost
