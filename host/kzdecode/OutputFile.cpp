#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Interruption.h"

namespace kzdecode {

namespace {

// The permissions a newly created file gets under the process's umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::prepare(const std::string& target, std::string* error) {
    mTarget = target;
    mPlace = target;
    mode_t mode = newFileMode();
    struct stat info;
    if (stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            mWritePath = target;
            mTemporary = false;
            return true;
        }
        // A file its owner made read-only is not replaced behind their back.
        if (access(target.c_str(), W_OK) != 0) {
            *error = "cannot write " + target + ": " + strerror(errno);
            return false;
        }
        char resolved[PATH_MAX];
        if (realpath(target.c_str(), resolved) != nullptr) mPlace = resolved;
        mode = info.st_mode & 07777;
    }
    std::string pattern = directoryOf(mPlace) + "/." + nameOf(mPlace) + ".kzdecode-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        *error = "cannot create " + target + ": " + strerror(errno);
        return false;
    }
    fchmod(fd, mode);
    close(fd);
    mWritePath = pattern;
    mTemporary = true;
    mForcedExitNote = removeOnForcedExit(mWritePath.c_str());
    return true;
}

bool OutputFile::keep(std::string* error) {
    if (!mTemporary) return true;
    if (rename(mWritePath.c_str(), mPlace.c_str()) != 0) {
        *error = "cannot write " + mTarget + ": " + strerror(errno);
        discard();
        return false;
    }
    mTemporary = false;
    forgetForcedExitRemoval(mForcedExitNote);
    mForcedExitNote = -1;
    return true;
}

void OutputFile::discard() {
    if (!mTemporary) return;
    unlink(mWritePath.c_str());
    mTemporary = false;
    forgetForcedExitRemoval(mForcedExitNote);
    mForcedExitNote = -1;
}

bool isSameFile(const std::string& input, const std::string& output) {
    struct stat in;
    struct stat out;
    if (stat(input.c_str(), &in) != 0 || stat(output.c_str(), &out) != 0) return false;
    // Devices such as /dev/null take any number of writers.
    if (S_ISCHR(out.st_mode)) return false;
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

bool isSameTarget(const std::string& first, const std::string& second) {
    struct stat info;
    if (first == second && stat(first.c_str(), &info) != 0) return true;
    return isSameFile(first, second);
}

}  // namespace kzdecode
