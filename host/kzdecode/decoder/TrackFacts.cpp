/*
 * Collects what is known of a track into one TrackFacts and puts it into words for messages.
 * gatherTrackFacts settles the kind first, because the kind decides where the codec's own header
 * is looked for: in a metadata key or in the leading bytes of the first buffer. A header that does
 * not parse leaves its flag unset, and describeTrack then falls back to the plain channel count
 * and rate. The decoder's format, when given, fills separate fields and so never overwrites the
 * track's.
 */
#include "TrackFacts.h"

#include <cstdio>
#include <cstring>

#include "AdtsStream.h"
#include "RiffFormat.h"
#include "TrackKeys.h"
#include "framework/ESDS.h"
#include "framework/MediaDefs.h"

namespace kzdecode {

using Kind = TrackFacts::Kind;

namespace {

struct KindRow {
    // This is the address of the MIME constant, not its value: an address is fixed before any
    // initialisation runs, so the table does not depend on the constants' file being initialised
    // first.
    const char* const* mimeType;
    Kind kind;
    const char* name;
};

const KindRow kKinds[] = {
    {&android::MEDIA_MIMETYPE_AUDIO_WAV, Kind::kWav, "WAV"},
    {&android::MEDIA_MIMETYPE_AUDIO_AAC, Kind::kAac, "AAC"},
    {&android::MEDIA_MIMETYPE_AUDIO_WMA, Kind::kWma, "WMA"},
    {&android::MEDIA_MIMETYPE_AUDIO_WMAPRO, Kind::kWmaPro, "WMA Pro"},
};

struct NamedValue {
    int value;
    const char* name;
};

const NamedValue kFormatTags[] = {
    {0x0001, "PCM"},          {0x0002, "Microsoft ADPCM"}, {0x0003, "IEEE float"},
    {0x0006, "A-law"},        {0x0007, "mu-law"},          {0x0011, "IMA ADPCM"},
    {0x0031, "GSM 6.10"},     {0x0050, "MPEG audio"},      {0x0055, "MP3"},
    {0x0160, "WMA 1"},        {0x0161, "WMA 2"},           {0x0162, "WMA Pro"},
    {0x0163, "WMA Lossless"}, {0xFFFE, "extensible"},
};

// Formats whose samples have a fixed width and no blocks worth naming.
const int kSampleFormats[] = {0x0001, 0x0003, 0x0006, 0x0007};

const NamedValue kObjectTypes[] = {
    {1, "AAC Main"},     {2, "AAC LC"},      {3, "AAC SSR"},     {4, "AAC LTP"},
    {6, "AAC Scalable"}, {17, "ER AAC LC"},  {19, "ER AAC LTP"}, {20, "ER AAC Scalable"},
    {23, "ER AAC LD"},   {39, "ER AAC ELD"},
};

constexpr size_t kWaveFormatExSize = 18;
constexpr size_t kLengthWordSize = 4;

// Returns null for a value the table lacks, so each caller has to choose its own wording for that
// case.
template <size_t N>
const char* nameOf(const NamedValue (&table)[N], int value) {
    for (const NamedValue& row : table) {
        if (row.value == value) return row.name;
    }
    return nullptr;
}

void takeWaveFormat(const uint8_t* p, size_t size, TrackFacts* facts) {
    kzhost::RiffFormat format{};
    // The size test also covers an empty buffer, which is what arrives when no first buffer was
    // read. Facts are written only after a full parse, never in part.
    if (size < kWaveFormatExSize || !kzhost::parseWaveFormat(p, size, &format)) return;
    facts->hasWaveFormat = true;
    facts->wave = format;
}

void takeAacConfig(const uint8_t* bytes, size_t size, TrackFacts* facts) {
    kzhost::AacConfigFields fields{};
    if (!kzhost::readAacConfigFields(bytes, size, &fields)) return;
    facts->hasAacConfig = true;
    facts->aac = fields;
}

void findAacConfig(const android::MetaData& track, TrackFacts* facts) {
    uint32_t type;
    const void* data;
    size_t size;
    // The ESDS wins whenever it is present: if it cannot be parsed, kKeyAacInfo is not tried, and
    // fromEsds is still set.
    if (track.findData(android::kKeyESDS, &type, &data, &size)) {
        facts->fromEsds = true;
        android::ESDS esds(data, size);
        const void* config;
        size_t configSize;
        if (esds.InitCheck() == android::OK &&
            esds.getCodecSpecificInfo(&config, &configSize) == android::OK) {
            takeAacConfig(static_cast<const uint8_t*>(config), configSize, facts);
        }
    } else if (track.findData(android::kKeyAacInfo, &type, &data, &size)) {
        takeAacConfig(static_cast<const uint8_t*>(data), size, facts);
    }
}

// The WAVEFORMATEX: in kKeyWavInfo, or leading the first buffer (a WAV
// in-band description, a WMA decoder information record), or behind the
// length word of a WMA Pro header.
void findWaveFormat(const android::MetaData& track, const std::vector<uint8_t>& leading,
                    TrackFacts* facts) {
    uint32_t type;
    const void* data;
    size_t size;
    // A WAV track without kKeyWavInfo goes on to the last branch and its leading bytes. One whose
    // key is present but malformed does not.
    if (facts->kind == Kind::kWav && track.findData(android::kKeyWavInfo, &type, &data, &size)) {
        takeWaveFormat(static_cast<const uint8_t*>(data), size, facts);
    } else if (facts->kind == Kind::kWmaPro && leading.size() > kLengthWordSize) {
        // Skipping the 4-byte length word leaves the wave header itself, so at least 22 leading
        // bytes are needed before the 18-byte minimum is met.
        takeWaveFormat(leading.data() + kLengthWordSize, leading.size() - kLengthWordSize, facts);
    } else if (facts->kind == Kind::kWav || facts->kind == Kind::kWma) {
        takeWaveFormat(leading.data(), leading.size(), facts);
    }
}

std::string channelsText(long channels) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

// A stereo Microsoft ADPCM WAV might read "Microsoft ADPCM (format tag 0x0002), 4-bit, 2 channels,
// 44100 Hz, 1024-byte blocks of 1012 frames". The block size is left out for formats in
// kSampleFormats, and the frame count appears only for this tag in a WAV track.
std::string describeWaveFormat(const TrackFacts& f) {
    const char* name = formatTagName(f.wave.formatTag);
    char text[120];
    snprintf(text, sizeof(text), "%s (format tag 0x%04x)", name ? name : "an unknown format",
             f.wave.formatTag);
    std::string described = text;
    // Coded formats may leave the width unset.
    if (f.wave.bitsPerSample > 0) described += ", " + std::to_string(f.wave.bitsPerSample) + "-bit";
    described +=
        ", " + channelsText(f.wave.numChannels) + ", " + std::to_string(f.wave.sampleRate) + " Hz";
    bool sampleFormat = false;
    for (int tag : kSampleFormats) sampleFormat = sampleFormat || tag == f.wave.formatTag;
    if (!sampleFormat) described += ", " + std::to_string(f.wave.blockAlign) + "-byte blocks";
    if (f.kind == Kind::kWav && f.wave.formatTag == 0x0002) {
        described += " of " + std::to_string(f.wave.samplesPerBlock) + " frames";
    }
    return described;
}

// A typical result is "AAC LC (object type 2) with SBR, 44100 Hz, channel configuration 2". PS is
// mentioned only together with SBR.
std::string describeAacConfig(const TrackFacts& f) {
    const char* name = objectTypeName(f.aac.objectType);
    std::string described = name ? std::string(name) + " (object type " : "AAC (object type ";
    described += std::to_string(f.aac.objectType) + ")";
    if (f.aac.sbr) described += f.aac.ps ? " with SBR and PS" : " with SBR";
    // A rate of zero means the sampling index stands for no rate, so the index itself is shown.
    if (f.aac.sampleRate > 0) {
        described += ", " + std::to_string(f.aac.sampleRate) + " Hz";
    } else {
        described += ", reserved sampling frequency index " + std::to_string(f.aac.samplingIndex);
    }
    described += ", channel configuration " + std::to_string(f.aac.channelConfiguration);
    // Configurations 1 to 6 equal their channel count, but 7 stands for eight channels, which a
    // reader would otherwise take for seven.
    if (f.aac.channelConfiguration == 7) described += " (8 channels)";
    return described;
}

}  // namespace

TrackFacts gatherTrackFacts(const android::MetaData& track, const std::vector<uint8_t>& leading,
                            const android::MetaData* decoder) {
    TrackFacts facts;
    // The string must not start as null, because strcmp below reads it even when the track has no
    // MIME type.
    const char* mime = "";
    track.findCString(android::kKeyMimeType, &mime);
    for (const KindRow& row : kKinds) {
        if (strcmp(*row.mimeType, mime) == 0) facts.kind = row.kind;
    }
    track.findInt32(android::kKeyChannelCount, &facts.channels);
    track.findInt32(android::kKeySampleRate, &facts.sampleRate);
    int32_t mask = 0;
    if (track.findInt32(kzhost::kKeyChannelMask, &mask)) {
        // The mask is stored as a signed value; the cast keeps its bits, the top one included.
        facts.channelMask = static_cast<uint32_t>(mask);
    }
    // Both header searches depend on the kind found above, so they cannot move ahead of that loop.
    findWaveFormat(track, leading, &facts);
    if (facts.kind == Kind::kAac) findAacConfig(track, &facts);
    if (facts.kind == Kind::kWmaPro)
        track.findInt32(android::kKeyWma3FirstPos, &facts.wmaProHeaderSize);
    if (decoder != nullptr) {
        decoder->findInt32(android::kKeyChannelCount, &facts.decodedChannels);
        decoder->findInt32(android::kKeySampleRate, &facts.decodedSampleRate);
    }
    return facts;
}

std::string describeTrack(const TrackFacts& facts) {
    // At most one of the two flags is set, since wave formats are sought only for WAV, WMA and WMA
    // Pro tracks and AAC configurations only for AAC.
    if (facts.hasWaveFormat) return describeWaveFormat(facts);
    if (facts.hasAacConfig) return describeAacConfig(facts);
    return std::string(kindName(facts.kind)) + ", " + channelsText(facts.channels) + ", " +
           std::to_string(facts.sampleRate) + " Hz";
}

const char* formatTagName(int formatTag) { return nameOf(kFormatTags, formatTag); }

const char* objectTypeName(int objectType) { return nameOf(kObjectTypes, objectType); }

// Unlike the two lookups above this never returns null, so its result can go straight into a
// string.
const char* kindName(Kind kind) {
    for (const KindRow& row : kKinds) {
        if (row.kind == kind) return row.name;
    }
    return "unknown";
}

}  // namespace kzdecode
