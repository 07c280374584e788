#include "DecoderOutput.h"

#include "KzAudioDecoderLimits.h"

namespace kzdecode {

namespace {

using Kind = TrackFacts::Kind;

constexpr int kAacLc = 2;
constexpr int kAacLtp = 4;
// SBR doubles a core rate up to this one.
constexpr int64_t kSbrMostCoreRate = 24000;

// The WAV decoder takes up the description at its first read: its rate
// and channels replace the track's, and IMA ADPCM comes out as stereo.
void wavDescription(const TrackFacts& f, DecoderOutput* out) {
    if (!f.hasWaveFormat) return;
    out->sampleRate = static_cast<int32_t>(f.wave.sampleRate);
    out->channels = f.wave.formatTag == android::kWavFormatImaAdpcm ? 2 : f.wave.numChannels;
}

// The WMA decoder does the same with its decoder information record.
void wmaDescription(const TrackFacts& f, DecoderOutput* out) {
    if (!f.hasWaveFormat) return;
    out->sampleRate = static_cast<int32_t>(f.wave.sampleRate);
    out->channels = f.wave.numChannels;
}

// AAC LC and LTP go through the engine, which takes its output rate from
// the first frame: SBR doubles a low core rate. The FAAD2 path decides its
// rate at construction, so the decoder's format already holds it.
void aacFirstFrame(const TrackFacts& f, DecoderOutput* out) {
    const bool engine = f.aac.objectType == kAacLc || f.aac.objectType == kAacLtp;
    if (!f.hasAacConfig || !engine || f.aac.sampleRate <= 0 ||
        f.aac.sampleRate > kSbrMostCoreRate) {
        return;
    }
    if (!f.aac.sbr && !aacSbrAssumed(f)) return;
    const int32_t doubled = static_cast<int32_t>(2 * f.aac.sampleRate);
    if (doubled == out->sampleRate) return;
    out->firstFrameSampleRate = doubled;
}

// The engine mixes a multichannel stream's front centre into its stereo
// output and drops the rest: what of each channel configuration is lost.
struct EngineDownmix {
    int channelConfiguration;
    const char* note;
};

const EngineDownmix kEngineDownmixes[] = {
    {3, "the front centre mixed into the front pair"},
    {4, "the front centre mixed into the front pair; the rear centre is not in the output"},
    {5, "the front centre mixed into the front pair; the surround channels are not in the output"},
    {6,
     "the front centre mixed into the front pair; the surround and LFE channels are not in the "
     "output"},
    {7,
     "the front centre mixed into the front pair; the surround and LFE channels are not in the "
     "output"},
};

void aacOutput(const TrackFacts& f, DecoderOutput* out) {
    aacFirstFrame(f, out);
    const bool engine = f.aac.objectType == kAacLc || f.aac.objectType == kAacLtp;
    if (!f.hasAacConfig || !engine || out->channels != 2) return;
    for (const EngineDownmix& row : kEngineDownmixes) {
        if (row.channelConfiguration == f.aac.channelConfiguration) out->channelsNote = row.note;
    }
}

// What each kind of decoder decides after its construction.
struct LaterDecision {
    Kind kind;
    void (*apply)(const TrackFacts& facts, DecoderOutput* out);
};

const LaterDecision kLaterDecisions[] = {
    {Kind::kWav, wavDescription},
    {Kind::kWma, wmaDescription},
    {Kind::kAac, aacOutput},
};

}  // namespace

bool aacSbrAssumed(const TrackFacts& f) {
    return !f.aac.sbr && f.aac.objectType == kAacLc && f.aac.sampleRate > 0 &&
           f.aac.sampleRate <= kSbrMostCoreRate;
}

DecoderOutput decoderOutput(const TrackFacts& facts, const android::MetaData& decoder) {
    DecoderOutput out;
    out.known = true;
    decoder.findInt32(android::kKeySampleRate, &out.sampleRate);
    decoder.findInt32(android::kKeyChannelCount, &out.channels);
    for (const LaterDecision& row : kLaterDecisions) {
        if (row.kind == facts.kind) row.apply(facts, &out);
    }
    return out;
}

}  // namespace kzdecode
