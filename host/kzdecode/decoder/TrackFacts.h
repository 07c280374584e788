#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AdtsStream.h"
#include "RiffFormat.h"
#include "framework/MetaData.h"

namespace kzdecode {

// What a track holds, read where the device's framework puts it: the track
// format (kKeyWavInfo, kKeyESDS, kKeyAacInfo, channels, rate) and, for the
// descriptions that travel in-band, the first bytes of the first buffer.
struct TrackFacts {
    enum class Kind { kWav, kAac, kWma, kWmaPro, kOther };
    Kind kind = Kind::kOther;
    int32_t channels = 0;  // as the track announces them
    int32_t sampleRate = 0;
    // The speakers the container names for the channels (a WAVE_FORMAT_
    // EXTENSIBLE mask); 0 when it names none.
    uint32_t channelMask = 0;

    // WAV, WMA and WMA Pro: the stream's WAVEFORMATEX, when it was seen.
    bool hasWaveFormat = false;
    kzhost::RiffFormat wave{};

    // AAC: the AudioSpecificConfig's first fields, when it parses. The
    // object type is the core's, below SBR and PS; sbr and ps say what is
    // signalled explicitly (object type 5 or 29, or a sync extension).
    bool hasAacConfig = false;
    kzhost::AacConfigFields aac{};
    // Where the track format carries it: kKeyESDS, or else kKeyAacInfo.
    bool fromEsds = false;

    // WMA Pro: the header's size, as kKeyWma3FirstPos gives it; 0 without.
    int32_t wmaProHeaderSize = 0;

    // The decoder's output format, once it exists.
    int32_t decodedChannels = 0;
    int32_t decodedSampleRate = 0;
};

// Gathers the facts from the track's format, the first buffer's leading
// bytes (may be empty) and the decoder's output format (may be null).
TrackFacts gatherTrackFacts(const android::MetaData& track, const std::vector<uint8_t>& leading,
                            const android::MetaData* decoder);

// "IMA ADPCM (format tag 0x0011), 4-bit, 2 channels, 44100 Hz, 8192-byte
// blocks", "AAC Main (object type 1), 44100 Hz, channel configuration 7
// (8 channels)": the track in the terms a user knows.
std::string describeTrack(const TrackFacts& facts);

// "IMA ADPCM", "AAC LC": the names of format tags and AAC object types;
// null for one kzdecode has no name for.
const char* formatTagName(int formatTag);
const char* objectTypeName(int objectType);

// "WAV", "AAC", "WMA", "WMA Pro", "unknown".
const char* kindName(TrackFacts::Kind kind);

}  // namespace kzdecode
