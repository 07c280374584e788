#pragma once

#include <string>

#include "TrackFacts.h"
#include "framework/MetaData.h"

namespace kzdecode {

// What kzdecode knows of the plugin's four decoders: the track each takes
// (its buffers follow that track's contract), the keys of the track format
// each one's constructor requires, what each decodes, and what each one's
// defined behaviour makes of the tracks it cannot decode. The decoders stop
// the process when a host breaks their contract; kzdecode refuses first.

// What every decoder together decodes, for messages about a track none of
// them takes.
extern const char kAllDecoded[];

// "" when the decoder `name` can take the track; else why not, in one
// line. `trackDecoder` is the decoder the track's kind implies. Names
// kzdecode does not know are left to the factory.
std::string refuseUnfitDecoder(const std::string& name, const std::string& trackDecoder,
                               const android::MetaData& track, const std::string& path);

// The decoder's defined behaviour for these facts when it makes nothing of
// them (it refuses the stream, hands out no samples or only silence), as
// the message to print; "" otherwise.
std::string knownFailure(const std::string& name, const TrackFacts& facts);

// "8- and 16-bit PCM, IMA ADPCM and Microsoft ADPCM"; null for a name
// kzdecode does not know.
const char* whatDecoderDecodes(const std::string& name);

// The names of the plugin's decoders, "WAV, AAC, ...".
std::string decoderNames();

}  // namespace kzdecode
