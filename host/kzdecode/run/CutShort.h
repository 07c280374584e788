#pragma once

#include <cstdint>
#include <string>

#include "CommandLine.h"
#include "DecodeRun.h"

namespace kzdecode {

// "the audio ends at 11.260 s of the 20.017 s the container announces: the
// file is cut short", when a run that reached the end of its stream stopped
// more than a decoder buffer before the end `durationUs` announces (or the
// end -t asks for, when that comes first); "" when it did not. A duration
// estimated from the bit rate counts only when the audio stops short of
// half of it, far beyond the estimate's error.
std::string cutShortWarning(const CommandLine& line, const RunOutcome& outcome, int64_t durationUs,
                            bool durationEstimated);

}  // namespace kzdecode
