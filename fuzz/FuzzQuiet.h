#pragma once

namespace kzfuzz {

// Silences what the code under test prints, once per process: the
// framework's log, libavcodec's log and standard output (the WMA layers
// trace there). Printing costs more than most inputs take to decode.
void silenceOutput();

}  // namespace kzfuzz
