#pragma once

#include <string>

#include "CommandLine.h"
#include "KzAudioDecoder.h"
#include "LogRouting.h"

namespace kzdecode {

// `kzdecode IN... --out-dir DIR [--jobs N]`: every input decodes into
// DIR/<its name without extension>.wav, each through its own decoder
// instance (its own factory call, extractor and source), up to N at once,
// each on its own thread, as a device's framework runs several tracks at
// once. Each keeps every guarantee of a single decode.

// Refuses, before anything is opened or written, a run that would write
// one output twice (two inputs of one name), over an input, or over the
// log; prints why and returns the exit status, or kExitSuccess.
int refuseBatchClashes(const CommandLine& line);

// Decodes every input; prints one line per file as it finishes and a table
// at the end. Exits 0 when every file decoded, 1 when any failed, 128 + the
// signal when one stopped the run (the files then hold what was decoded).
int decodeBatch(const CommandLine& line, CreateKzAudioDecoderFunc factory, const LogRouting& log);

// DIR/<the input's base name without its extension>.wav, or .raw for raw
// output: the name says what the file holds.
std::string batchOutputPath(const std::string& outDir, const std::string& input, OutputKind kind);

}  // namespace kzdecode
