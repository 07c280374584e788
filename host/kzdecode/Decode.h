#pragma once

#include "CommandLine.h"
#include "KzAudioDecoder.h"
#include "LogRouting.h"

namespace kzdecode {

// Decodes the input's first audio track through the plugin's factory,
// driving the decoder as the framework does, and writes, traces and
// summarises as the command line asks. Returns the exit status; every
// failure has printed one line on stderr.
int decode(const CommandLine& line, CreateKzAudioDecoderFunc factory, const LogRouting& log);

}  // namespace kzdecode
