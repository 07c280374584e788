#pragma once

#include "CommandLine.h"

namespace kzdecode {

// One line on stdout: the command, the project's version and the plugin
// the command line would load. The exit status: a failure, said on stderr,
// when that plugin cannot be loaded.
int printVersion(const CommandLine& line);

}  // namespace kzdecode
