#pragma once

#include <string>

#include "CommandLine.h"
#include "KzAudioDecoder.h"
#include "LogRouting.h"

namespace kzdecode {

// How one input's decode ended, in the lines kzdecode prints for it.
struct FileResult {
    int exitStatus = 0;
    std::string message;  // why it failed, one line; "" on success
    std::string summary;  // on success: decoder, rate, channels, frames, speed
    std::string warning;  // on success: why the audio may not be whole, or ""
    // What the decoders logged unseen, when it may matter; or "".
    std::string hiddenLines;
    double mediaSeconds = 0;  // on success: the seconds of audio decoded
    int signal = 0;           // the signal that stopped it, or 0
};

// Decodes line.inputs.front() and writes line.output as decode() does, but
// prints nothing of its own (the progress bar aside, unless -q): the lines
// are returned. Safe to run on several threads at once, each with its own
// command line.
FileResult decodeFile(const CommandLine& line, CreateKzAudioDecoderFunc factory,
                      const LogRouting& log);

// Decodes the input's first audio track through the plugin's factory,
// driving the decoder as the framework does, and writes, traces and
// summarises as the command line asks. Returns the exit status; every
// failure has printed one line on stderr.
int decode(const CommandLine& line, CreateKzAudioDecoderFunc factory, const LogRouting& log);

}  // namespace kzdecode
