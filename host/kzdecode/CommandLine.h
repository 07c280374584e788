#pragma once

#include <string>
#include <utility>
#include <vector>

#include "HostOptions.h"

namespace kzdecode {

enum class OutputKind { kWav, kRaw };

// Everything the command line asks for.
struct CommandLine {
    std::string input;
    std::string output;  // empty: decode without writing; "-": standard output
    OutputKind outputKind = OutputKind::kWav;  // -f
    std::string decoder;                       // empty: the name the track's codec implies
    bool seek = false;
    double seekSeconds = 0;
    std::vector<std::pair<std::string, std::string>> properties;
    kzhost::HostOptions host;
    std::string plugin;   // empty: libkz_audio.so beside the command
    std::string logFile;  // empty: no log file
    bool trace = false;
    bool quiet = false;
    int verbosity = 0;  // 1 for -v, 2 for -vv
    bool help = false;
};

// Parses argv; false with a one-line reason on a bad command line.
bool parseCommandLine(int argc, char** argv, CommandLine* line, std::string* error);

// The text --help prints.
const char* usageText();

}  // namespace kzdecode
