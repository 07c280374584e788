#include "TargetProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <sstream>

extern char** environ;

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

std::string selfPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

int runTargetProgram(const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv) {
    if (args.empty()) return -1;
    std::vector<std::string> words = targetCommand(args[0]);
    words.insert(words.end(), args.begin() + 1, args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // The extra entries replace inherited ones of the same name.
    std::vector<std::string> extra = extraEnv;
    std::vector<char*> envp;
    for (std::string& entry : extra) envp.push_back(entry.data());
    for (char** e = environ; *e; ++e) {
        const std::string inherited(*e);
        const std::string name = inherited.substr(0, inherited.find('=') + 1);
        bool replaced = false;
        for (const std::string& entry : extraEnv)
            replaced |= entry.compare(0, name.size(), name) == 0;
        if (!replaced) envp.push_back(*e);
    }
    envp.push_back(nullptr);

    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace kztest
