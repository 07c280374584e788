#pragma once

#include <cstdint>
#include <string>

#include "TrackFacts.h"
#include "framework/MetaData.h"

namespace kzdecode {

// What the decoder will hand out, which is not always what the host
// announces: AAC through the fixed-point engine is always stereo, IMA ADPCM
// always stereo, a WAV or WMA description replaces the track's rate and
// channels, WMA Pro keeps at most two.
struct DecoderOutput {
    bool known = false;
    std::string unknownWhy;  // when not known: why no decoder was asked
    // What the audio comes out as from the start, once the decoder has taken
    // up the stream's own description.
    int32_t sampleRate = 0;
    int32_t channels = 0;
    // The rate the first decoded frame brings instead when it carries SBR
    // (AAC through the engine, which learns its rate from that frame, SBR
    // signalled or assumed); 0 when none.
    int32_t firstFrameSampleRate = 0;
    // What becomes of the stream's channels when the output has fewer
    // ("the front centre mixed into the front pair; ..."); "" when it keeps
    // them all.
    std::string channelsNote;
};

// The output, from the decoder's own format before start (`decoder`: the
// decoders configure there what their construction decides) and, for
// what they decide only at the first read or the first frame, from the
// stream's description in `facts`.
DecoderOutput decoderOutput(const TrackFacts& facts, const android::MetaData& decoder);

// True when the AAC engine assumes SBR that nothing signals: an AAC LC core
// of 24000 Hz or less. Only the first frame tells whether SBR is there.
bool aacSbrAssumed(const TrackFacts& facts);

}  // namespace kzdecode
