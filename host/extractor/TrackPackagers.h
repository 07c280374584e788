#pragma once

#include "TrackPackager.h"

namespace kzhost {

// The packagers in the order they are tried.
extern const TrackPackagerRow kTrackPackagers[];
extern const size_t kTrackPackagerCount;

// WAV files: linear PCM, IMA and Microsoft ADPCM (and whatever else a WAV
// holds, for the decoder to refuse).
bool acceptsWavTrack(const TrackContext& track);
std::unique_ptr<TrackPackager> createWavTrack(const TrackContext& track, std::string* error);

// WMA Pro (format tag 0x0162), with or without video beside it.
bool acceptsWmaProTrack(const TrackContext& track);
std::unique_ptr<TrackPackager> createWmaProTrack(const TrackContext& track, std::string* error);

// WMA versions 1 and 2 (tags 0x0160 and 0x0161), from ASF files.
bool acceptsWmaTrack(const TrackContext& track);
std::unique_ptr<TrackPackager> createWmaTrack(const TrackContext& track, std::string* error);

// AAC in MP4-family files and ADTS streams: raw access units with the
// configuration in the track format.
bool acceptsAacTrack(const TrackContext& track);
std::unique_ptr<TrackPackager> createAacTrack(const TrackContext& track, std::string* error);

}  // namespace kzhost
