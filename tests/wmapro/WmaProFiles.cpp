/*
 * Locates or builds WMA Pro input files and runs shell commands for tests. Each command gets its
 * own temporary folder for captured output, so runs don't share files, and callers see failure as
 * an empty path or a nonzero status.
 */
#include "WmaProFiles.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace wmaprotest {

std::string corpusStream() {
    const std::string path = std::string(KZ_CORPUS_DIR) + "/wma-pro/silence-2.wma";
    return std::filesystem::exists(path) ? path : "";
}

TempDir::TempDir() {
    char pattern[] = "/tmp/kz-wmapro-XXXXXX";
    const char* made = mkdtemp(pattern);
    mPath = made ? made : "/tmp";
}

TempDir::~TempDir() {
    // When mkdtemp fails the path is the shared /tmp itself, which must not be deleted.
    if (mPath != "/tmp") std::filesystem::remove_all(mPath);
}

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int run(const std::string& command, std::string* out, std::string* err) {
    TempDir dir;
    const std::string outPath = dir.path() + "/out";
    const std::string errPath = dir.path() + "/err";
    // Empty standard input keeps a command such as ffmpeg from waiting on the terminal.
    const int status = system((command + " >" + outPath + " 2>" + errPath + " </dev/null").c_str());
    if (out) *out = slurp(outPath);
    if (err) *err = slurp(errPath);
    // -1 stands for a command that did not exit normally, such as one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string withVideo(const std::string& stream, const TempDir& dir) {
    const std::string path = dir.path() + "/with-video.asf";
    const int status = run("ffmpeg -v error -y -i '" + stream +
                           "' -f lavfi -i testsrc=size=64x48:rate=10 -t 3.6 -map 1:v -map 0:a "
                           "-c:a copy -c:v msmpeg4v2 '" +
                           path + "'");
    return status == 0 && std::filesystem::exists(path) ? path : "";
}

}  // namespace wmaprotest
