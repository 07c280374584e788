#pragma once

#include "CommandLine.h"

namespace kzdecode {

// One line on stdout: the command, the project's version and the plugin
// the command line would load.
void printVersion(const CommandLine& line);

}  // namespace kzdecode
