#pragma once

// Inputs for the kzdecode tests, made at test time: ffmpeg's output, and
// copies of it with a few header bytes changed, the way a damaged or
// hostile file differs from a good one.

#include <string>
#include <vector>

#include "EndToEnd.h"

namespace kzdecode_test {

// ffmpeg -nostdin -v error -y ARGS DIR/NAME; the path, or "" with ffmpeg's
// reason in *error.
std::string makeWithFfmpeg(const kztest::TempDir& dir, const std::string& name,
                           const std::vector<std::string>& args, std::string* error);

// Copies `in` to DIR/NAME with `bytes` written at `offset` past the first
// occurrence of `pattern`; the path, or "" with the reason in *error.
std::string patchedCopy(const kztest::TempDir& dir, const std::string& name, const std::string& in,
                        const std::string& pattern, size_t offset, const std::string& bytes,
                        std::string* error);

#if defined(KZ_BUILD_DIR)
// kzdecode with the build folder on the loader's path: a sanitizer's dlopen
// interceptor hides the plugin's run path, where the WMA Pro library sits.
inline kztest::CommandResult runKzdecodeWithLibraries(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"env", "LD_LIBRARY_PATH=" + kztest::buildDir()};
    const std::vector<std::string> command =
        kztest::targetCommand(kztest::buildDir() + "/kzdecode");
    argv.insert(argv.end(), command.begin(), command.end());
    argv.insert(argv.end(), args.begin(), args.end());
    return kztest::runCommand(argv);
}
#endif

}  // namespace kzdecode_test
