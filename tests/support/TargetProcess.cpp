#include "TargetProcess.h"

#include <sstream>

namespace kztest {

std::vector<std::string> targetCommand(const std::string& program) {
    // KZ_TEST_EMULATOR is the build's emulator command, words separated by
    // spaces; empty in a native build.
    std::vector<std::string> words;
    std::istringstream emulator(KZ_TEST_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
    words.push_back(program);
    return words;
}

bool targetIsEmulated() { return targetCommand("").size() > 1; }

}  // namespace kztest
