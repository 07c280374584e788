#pragma once

#include <string>
#include <vector>

namespace kztest {

// The words that start a program built for the target: in a cross build the
// user-mode emulator comes first, since the build machine cannot run the
// program itself; in a native build the program alone.
std::vector<std::string> targetCommand(const std::string& program);

// True in a cross build, where target programs run under the emulator.
bool targetIsEmulated();

}  // namespace kztest
