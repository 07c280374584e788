#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DecoderOutput.h"
#include "EnabledDecoders.h"
#include "KzAudioDecoder.h"
#include "TrackExtractor.h"

namespace kzdecode {

// One fact that decides how the track decodes (a format tag, an AAC object
// type): its label in the text layout, its JSON member, and its value.
struct InfoDetail {
    enum class Type { kText, kInteger };
    const char* label;
    const char* key;
    Type type;
    std::string text;      // what the text layout shows
    std::string jsonText;  // the JSON value of kText; `text` when empty
    int64_t integer = 0;   // the JSON value of kInteger
};

// What --info says of one input.
struct FileInfo {
    std::string path;
    // Why the input cannot be read or no track is taken; empty when one is.
    std::string error;
    // Empty when the container could not be read at all.
    kzhost::Contents contents;
    int takenTrack = -1;
    // As the host announces them in the track format.
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int64_t durationUs = -1;         // -1 when unknown
    bool durationEstimated = false;  // from the bit rate, not the file's index
    // "the file is cut short: ..." when the file ends before what its index
    // or header states; "" when it does not.
    std::string cutShort;
    std::string decoder;
    bool decoderKnown = false;  // in the plugin's decoder table
    bool enabled = false;       // "media.decoder.cfg" lets the name through
    std::string description;    // the track in the terms a user knows
    // What a decode writes of the track, at the track's rate.
    kzhost::PresentationWindow presentation;
    std::vector<InfoDetail> details;
    // What the decoder will hand out, as the decoder itself tells it.
    DecoderOutput output;
    // Why the decoder cannot take the track or what it makes of it, in the
    // run's own words; empty when nothing stands in the way.
    std::string refusal;
};

// The plugin's factory, or why it could not be loaded.
struct InfoPlugin {
    CreateKzAudioDecoderFunc factory = nullptr;
    std::string error;
};

// Opens the input, chooses its track as a decode would, and gathers what
// decides its decoding; reads no further than the track's first buffer.
// The decoder is made through the factory but never started: what its
// construction decides (the AAC engine or FAAD2, their rate and channels)
// shows in its format, and nothing is decoded.
FileInfo gatherFileInfo(const std::string& path, const CommandLine& line, const InfoPlugin& plugin);

// The text layout, one field per line, for each input in turn.
std::string infoText(const FileInfo& info, const DecoderConfig& config);
// The JSON document for every input.
std::string infoJson(const std::vector<FileInfo>& infos, const DecoderConfig& config);

// Prints --info for every input on stdout, and on stderr a line for each
// that cannot be read or has no track kzdecode takes. Returns the exit
// status: 1 when any such input was met.
int printInfo(const CommandLine& line);

}  // namespace kzdecode
