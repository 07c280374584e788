#pragma once

#include <string>
#include <vector>

namespace kztest {

// The words that start a program built for the target: in a cross build the
// user-mode emulator comes first, since the build machine cannot run the
// program itself; in a native build the program alone.
std::vector<std::string> targetCommand(const std::string& program);

// The path of the running test program (the target binary, also under an
// emulator).
std::string selfPath();

// Starts a target program with args (program first) and the extra
// "KEY=VALUE" environment entries on top of this process's environment, and
// waits for it. Returns its exit code, or -1 when it could not be started or
// did not exit normally.
int runTargetProgram(const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv);

}  // namespace kztest
