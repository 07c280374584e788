#pragma once

#include <string>

#include "CommandLine.h"
#include "DecodeRun.h"
#include "TrackFacts.h"
#include "TrackTap.h"

namespace kzdecode {

// What a finished run means for the user: the line to print (empty when
// the track decoded), whether the decoded audio is kept in the output
// file, and the exit status. A track that holds audio but yields none, or
// only the silence a decoder substitutes for a stream it refuses, is a
// failure; a seek past the end is one; all-zero output alone never is.
struct Verdict {
    std::string message;
    bool keepAudio = true;
    int exitStatus = 0;
};

// What the verdict looks at besides the run itself.
struct RunContext {
    const CommandLine& line;
    const std::string& decoder;
    // Gathered after the run, when in-band descriptions have been seen.
    const TrackFacts& facts;
    // Why the extractor ended the track early; empty when it did not.
    const std::string& trackFailure;
    TrackTap& tap;
    int64_t durationUs;  // 0 when unknown
    // Why the decoder said it cannot decode the stream, or "".
    const std::string& decoderReason;
    // "the file is cut short: ..." when it ends before its index does; "".
    const std::string& cutShort;
};

Verdict judgeRun(const RunContext& context, const RunOutcome& outcome);

}  // namespace kzdecode
