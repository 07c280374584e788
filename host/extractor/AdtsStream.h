#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kzhost {

// What an ADTS frame header says a decoder is configured with.
struct AdtsParams {
    int objectType;  // 1 Main, 2 LC, 3 SSR, 4 LTP (and more in a configuration)
    int sampleRate;
    int channelConfig;
};

bool operator==(const AdtsParams& a, const AdtsParams& b);
inline bool operator!=(const AdtsParams& a, const AdtsParams& b) { return !(a == b); }

// Reads the header at the start of one ADTS frame. False when the bytes do
// not start with a header a decoder could be configured by (no sync word,
// a reserved rate index, a frame length shorter than its header).
bool adtsParamsOf(const uint8_t* data, size_t size, AdtsParams* params);

// The frame length an ADTS header announces (at least 7 bytes of `data`).
size_t adtsFrameLength(const uint8_t* data);

// Where a second frame starts inside one packet whose header announced a
// length that spans several frames: the first offset past the header at
// which two frames with the packet's parameters follow each other inside
// the packet. 0 when there is none.
size_t adtsInnerFrameStart(const uint8_t* data, size_t size, const AdtsParams& params);

// How an AudioSpecificConfig signals SBR or PS explicitly: by its object
// type (5, 29) above the core's, or by sync extensions after the core's
// configuration that a decoder without SBR skips.
enum class AacSignalling { kNone, kHierarchical, kBackwardCompatible };

// The first fields of an AudioSpecificConfig. The object type is the
// core's, below the explicit SBR (5) and PS (29) signalling that sets `sbr`
// and `ps`.
struct AacConfigFields {
    int objectType;
    bool sbr;
    bool ps;
    AacSignalling sbrSignalling;
    AacSignalling psSignalling;
    int samplingIndex;
    int64_t sampleRate;  // 0 for a reserved index
    int channelConfiguration;
};

// Reads them; false when the configuration ends before they do.
bool readAacConfigFields(const uint8_t* config, size_t size, AacConfigFields* fields);

// The core object type, rate and channel configuration of an
// AudioSpecificConfig. False when it is too short or names a reserved rate.
bool aacConfigParams(const uint8_t* config, size_t size, AdtsParams* params);

// "44100 Hz 2 ch AAC LC", for messages.
std::string adtsParamsText(const AdtsParams& params);

// Samples per channel in every ADTS frame's raw data block.
constexpr int kAdtsFrameSamples = 1024;

// Which parameters an ADTS stream has, decided frame by frame. A header is
// believed once the next frame repeats it: a false sync word inside a
// damaged frame then configures nothing, and a lone damaged header in the
// middle is not taken for a change of stream.
struct AdtsRun {
    bool confirmed;
    AdtsParams params;  // once confirmed
    bool holding;       // a frame whose header is not confirmed yet waits
    AdtsParams held;
};

enum class AdtsVerdict {
    kPass,       // serve the frame; drop any frame held back
    kConfirmed,  // the held frame and this one agree: serve both, the held one first
    kHold,       // keep the frame back until the next one decides; drop any held before
    kChanged,    // the held frame and this one agree on new parameters: the stream changed
};

AdtsVerdict adtsJudge(AdtsRun* run, const AdtsParams& frame);

}  // namespace kzhost
