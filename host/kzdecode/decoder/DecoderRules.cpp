/*
 * Decides from two static tables whether a named decoder can take a track and what it is known to
 * fail on. refuseUnfitDecoder works on the track format alone, so DecoderSession::init can ask it
 * before the factory runs. knownFailure works on gathered TrackFacts, which may include leading
 * bytes and the decoder's own format, so it is asked afterwards. Both answer with a finished
 * message, and an empty string means no objection. A decoder's name ties the two tables together
 * and is compared exactly, case included.
 */
#include "DecoderRules.h"

#include <cstring>

#include "KzAudioDecoderLimits.h"

namespace kzdecode {

using android::MetaData;

const char kAllDecoded[] = "WAV PCM 8/16-bit, IMA and MS ADPCM; AAC; WMA 1 and 2; WMA Pro";

namespace {

// One entry the track format must hold: any one of the keys.
struct KeyRequirement {
    // A zero marks an unused slot; satisfied() skips it instead of looking it up.
    uint32_t keys[2];
    const char* names;
};

// WMAPRO fills all four entries. Shorter rows leave the rest zero-initialised, and
// refuseUnfitDecoder knows those by their null `names`. A decoder with a fifth requirement needs
// this raised.
constexpr int kMaxRequirements = 4;

struct DecoderRow {
    const char* name;
    const char* decodes;
    KeyRequirement required[kMaxRequirements];
};

const KeyRequirement kChannels = {{android::kKeyChannelCount, 0}, "kKeyChannelCount"};
const KeyRequirement kRate = {{android::kKeySampleRate, 0}, "kKeySampleRate"};

const DecoderRow kDecoders[] = {
    {"WAV", "8- and 16-bit PCM, IMA ADPCM and Microsoft ADPCM", {kChannels, kRate}},
    {"AAC",
     "AAC LC and LTP with SBR and PS, and the other AAC object types through FAAD2, at 8000 to "
     "96000 Hz",
     {kRate, {{android::kKeyESDS, android::kKeyAacInfo}, "kKeyESDS or kKeyAacInfo"}}},
    {"WMA", "WMA 1 and 2 in 1 or 2 channels of 16 bits, up to 48000 Hz", {kChannels, kRate}},
    {"WMAPRO",
     "WMA Pro up to 48000 Hz, through libkzwmapro.so",
     {kChannels,
      kRate,
      {{android::kKeyWmvTrackCnt, 0}, "kKeyWmvTrackCnt"},
      {{android::kKeyWma3FirstPos, 0}, "kKeyWma3FirstPos"}}},
};

const DecoderRow* findDecoder(const std::string& name) {
    for (const DecoderRow& row : kDecoders) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

// Only presence counts, whatever type the value was stored under, so each typed lookup is tried in
// turn and the values found are dropped.
bool hasKey(const MetaData& track, uint32_t key) {
    int32_t i32;
    int64_t i64;
    const char* text;
    uint32_t type;
    const void* data;
    size_t size;
    return track.findInt32(key, &i32) || track.findInt64(key, &i64) ||
           track.findCString(key, &text) || track.findData(key, &type, &data, &size);
}

bool satisfied(const MetaData& track, const KeyRequirement& requirement) {
    for (uint32_t key : requirement.keys) {
        if (key != 0 && hasKey(track, key)) return true;
    }
    return false;
}

// The defined outcomes, each for one decoder: when it applies, and what to
// tell the user.
struct KnownOutcome {
    // `message` runs only after `applies` returned true for the same facts, so it may rely on
    // whatever that test established.
    const char* decoder;
    bool (*applies)(const TrackFacts& facts);
    std::string (*message)(const std::string& decoder, const TrackFacts& facts);
};

using android::kWavFormatImaAdpcm;
using android::kWavFormatMsAdpcm;
using android::kWavFormatPcm;

bool isWavFormat(const TrackFacts& f) {
    return f.wave.formatTag == kWavFormatPcm || f.wave.formatTag == kWavFormatMsAdpcm ||
           f.wave.formatTag == kWavFormatImaAdpcm;
}

// Without a parsed wave format nothing is foretold: the fields of `wave` mean something only when
// hasWaveFormat is set, so the WAV tests check it too.
bool wavFormatNotDecoded(const TrackFacts& f) { return f.hasWaveFormat && !isWavFormat(f); }

std::string wavFormatNotDecodedMessage(const std::string&, const TrackFacts& f) {
    return "the WAV decoder does not decode " + describeTrack(f) + "; kzdecode decodes " +
           kAllDecoded;
}

// 24-bit PCM lands here, for example, although its format tag is one the decoder knows.
bool pcmWidthNotConverted(const TrackFacts& f) {
    return f.hasWaveFormat && f.wave.formatTag == kWavFormatPcm && f.wave.bitsPerSample != 8 &&
           f.wave.bitsPerSample != 16;
}

std::string pcmWidthNotConvertedMessage(const std::string& decoder, const TrackFacts& f) {
    return "the WAV decoder hands out no samples for " + std::to_string(f.wave.bitsPerSample) +
           "-bit PCM; it decodes " + whatDecoderDecodes(decoder);
}

// The layouts the WAV decoder refuses to configure, judged by its own rules.
std::string wavRefusal(const TrackFacts& f, const std::string& why) {
    return "the WAV decoder refuses " + describeTrack(f) + ": " + why;
}

bool adpcmChannelsRefused(const TrackFacts& f) {
    return f.hasWaveFormat &&
           (f.wave.formatTag == kWavFormatImaAdpcm || f.wave.formatTag == kWavFormatMsAdpcm) &&
           f.wave.numChannels > android::kAdpcmMostChannels;
}

std::string adpcmChannelsMessage(const std::string&, const TrackFacts& f) {
    return wavRefusal(f, "it decodes ADPCM of 1 or 2 channels");
}

// The channel count is not checked here: adpcmChannelsRefused stands earlier in kKnownOutcomes and
// has already answered for a count above the limit.
bool imaBlockRefused(const TrackFacts& f) {
    return f.hasWaveFormat && f.wave.formatTag == kWavFormatImaAdpcm &&
           !android::imaAdpcmBlockFits(f.wave.numChannels, f.wave.blockAlign);
}

std::string imaBlockMessage(const std::string&, const TrackFacts& f) {
    return wavRefusal(f, "it takes IMA ADPCM blocks of 1 to " +
                             std::to_string(android::kImaMaxBlockMono) +
                             " bytes in mono and up to " +
                             std::to_string(android::kImaMaxBlockStereo) + " in stereo");
}

bool msBlockRefused(const TrackFacts& f) {
    if (!f.hasWaveFormat || f.wave.formatTag != kWavFormatMsAdpcm ||
        f.wave.numChannels > android::kAdpcmMostChannels) {
        return false;
    }
    return !android::msAdpcmBlockFits(f.wave.numChannels, f.wave.blockAlign,
                                      f.wave.samplesPerBlock);
}

std::string msBlockMessage(const std::string&, const TrackFacts& f) {
    // In this format a block opens with 7 header bytes per channel that carry two frames, and each
    // further byte holds two 4-bit samples. A stereo block of 1024 bytes thus has a 14-byte header
    // and 1010 bytes of one frame each, 1012 frames in all; an announced 1100 would be more than
    // it holds.
    const int held = android::msAdpcmBlockFrames(f.wave.numChannels, f.wave.blockAlign);
    // Too small a block has no valid range to quote, so the message speaks of the header instead
    // of "2 to" a smaller number.
    if (held < 2) {
        const int header = android::kMsAdpcmHeaderBytesPerChannel * f.wave.numChannels;
        return wavRefusal(
            f, "a block must hold its " + std::to_string(header) + "-byte header and more");
    }
    return wavRefusal(f, "the header announces " + std::to_string(f.wave.samplesPerBlock) +
                             " samples per block, where a block of " +
                             std::to_string(f.wave.blockAlign) + " bytes holds 2 to " +
                             std::to_string(held));
}

bool pcmChannelsRefused(const TrackFacts& f) {
    return f.hasWaveFormat && f.wave.formatTag == kWavFormatPcm &&
           f.wave.numChannels > android::kWavPcmMostChannels;
}

std::string pcmChannelsMessage(const std::string&, const TrackFacts& f) {
    return wavRefusal(f, "it decodes PCM of at most " +
                             std::to_string(android::kWavPcmMostChannels) + " channels");
}

// FAAD2's path replaces every frame of more than six channels with silence.
bool aacSilenceOnly(const TrackFacts& f) {
    // This count comes from the decoder's format, not the track's, so the outcome can be
    // recognised only from facts gathered with a decoder at hand.
    return f.decodedChannels > android::kAacFaadMostChannels;
}

std::string aacSilenceOnlyMessage(const std::string&, const TrackFacts& f) {
    return "the AAC decoder substitutes silence for every frame of " + describeTrack(f) +
           ": its FAAD2 path announces " + std::to_string(f.decodedChannels) +
           " channels and decodes at most " + std::to_string(android::kAacFaadMostChannels);
}

bool wmaCoreRefuses(const TrackFacts& f) {
    const bool version = f.wave.formatTag == 0x0160 || f.wave.formatTag == 0x0161;
    const bool channels = f.wave.numChannels == 1 || f.wave.numChannels == 2;
    const bool rate = f.wave.sampleRate >= 1 && f.wave.sampleRate <= 48000;
    // All four conditions must hold for the stream to pass: tag 0x0161 with 2 channels, 44100 Hz
    // and 16 bits does, the same stream at 96000 Hz does not.
    return f.hasWaveFormat && !(version && channels && rate && f.wave.bitsPerSample == 16);
}

bool wmaProRateRefused(const TrackFacts& f) {
    // The rate is the one in the track format, not in the parsed wave header, so this works even
    // when no leading bytes were read.
    return f.sampleRate > android::kWmaProHighestSampleRate;
}

// "the WMA decoder does not decode <track>; it decodes <what it takes>".
std::string notDecodedMessage(const std::string& decoder, const TrackFacts& f) {
    // whatDecoderDecodes returns null for a name outside kDecoders, and null must not be appended
    // to a string. Every outcome that uses this message therefore needs a decoder listed there.
    return "the " + decoder + " decoder does not decode " + describeTrack(f) + "; it decodes " +
           whatDecoderDecodes(decoder);
}

// The first match wins, so the order within one decoder matters. The unknown format tag comes
// first, and the ADPCM channel limit comes before the block tests: 3-channel IMA ADPCM is reported
// for its channels, not for its block size.
const KnownOutcome kKnownOutcomes[] = {
    {"WAV", wavFormatNotDecoded, wavFormatNotDecodedMessage},
    {"WAV", pcmWidthNotConverted, pcmWidthNotConvertedMessage},
    {"WAV", adpcmChannelsRefused, adpcmChannelsMessage},
    {"WAV", imaBlockRefused, imaBlockMessage},
    {"WAV", msBlockRefused, msBlockMessage},
    {"WAV", pcmChannelsRefused, pcmChannelsMessage},
    {"AAC", aacSilenceOnly, aacSilenceOnlyMessage},
    {"WMA", wmaCoreRefuses, notDecodedMessage},
    {"WMAPRO", wmaProRateRefused, notDecodedMessage},
};

}  // namespace

std::string refuseUnfitDecoder(const std::string& name, const std::string& trackDecoder,
                               const MetaData& track, const std::string& path) {
    const DecoderRow* row = findDecoder(name);
    // An unknown name is no refusal here; the factory gets to answer for it.
    if (row == nullptr) return "";
    // Only the kind is used, and that comes from the MIME type, so no leading bytes and no decoder
    // format are needed.
    const std::string refusal = "the " + name + " decoder cannot take the " +
                                kindName(gatherTrackFacts(track, {}, nullptr).kind) + " track of " +
                                path + ": ";
    // Asking for "AAC" on a track whose own decoder is "WMA" ends here, before any key is looked
    // up.
    if (name != trackDecoder) {
        return refusal + "it decodes " + row->decodes + "; the " + trackDecoder +
               " decoder takes this track";
    }
    // The first requirement that is not met is the one reported, in the order of the row.
    for (const KeyRequirement& requirement : row->required) {
        if (requirement.names != nullptr && !satisfied(track, requirement)) {
            return refusal + "the track format has no " + requirement.names +
                   ", which the decoder requires";
        }
    }
    return "";
}

std::string knownFailure(const std::string& name, const TrackFacts& facts) {
    for (const KnownOutcome& outcome : kKnownOutcomes) {
        if (name == outcome.decoder && outcome.applies(facts)) return outcome.message(name, facts);
    }
    return "";
}

std::string decoderNames() {
    std::string names;
    for (const DecoderRow& row : kDecoders)
        names += std::string(names.empty() ? "" : ", ") + row.name;
    return names;
}

const char* whatDecoderDecodes(const std::string& name) {
    const DecoderRow* row = findDecoder(name);
    // The result points at a string literal in the table, so callers may keep it without owning
    // it.
    return row ? row->decodes : nullptr;
}

}  // namespace kzdecode
