#pragma once

#include <string>
#include <utility>
#include <vector>

#include "HostOptions.h"
#include "OutputKind.h"

namespace kzdecode {

// Everything the command line asks for.
struct CommandLine {
    std::vector<std::string> inputs;  // one or more INPUT arguments ("-" is standard input)
    std::string output;               // empty: decode without writing; "-" is standard output
    OutputKind outputKind = OutputKind::kWav;  // -f, or what OUT's extension implies
    bool outputKindChosen = false;             // -f was given
    bool tags = true;                          // the input's tags go into a WAV (--no-tags)
    std::string decoder;                       // empty: the name the track's codec implies
    bool seek = false;
    double seekSeconds = 0;
    bool limit = false;  // -t
    double limitSeconds = 0;
    // Write what the decoder hands out, not the presentation's window of it.
    bool noTrim = false;
    int track = -1;  // -1: the first audio track the plugin can decode
    std::vector<std::pair<std::string, std::string>> properties;
    kzhost::HostOptions host;
    std::string plugin;   // empty: libkz_audio.so beside the command
    std::string logFile;  // empty: no log file
    std::string outDir;   // empty: one input, decoded as -o says
    int jobs = 0;         // 0: the number of processors
    bool info = false;
    bool json = false;
    bool trace = false;
    bool quiet = false;
    int verbosity = 0;  // 1 for -v, 2 for -vv (or more)
    bool help = false;
    bool version = false;
};

// Parses argv; false with a one-line reason on a bad command line.
bool parseCommandLine(int argc, char** argv, CommandLine* line, std::string* error);

// The text --help prints: the synopsis and one entry for every option.
std::string usageText();

}  // namespace kzdecode
