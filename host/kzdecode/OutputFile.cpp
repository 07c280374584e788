#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Interruption.h"
#include "OwnOutput.h"

namespace kzdecode {

namespace {

// The permissions a newly created file gets under the process's umask.
mode_t newFileMode() {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0666
    // & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/a.wav" the slash is at index 0, and substr would give an empty string instead of the
    // root.
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr char kStandardStream[] = "-";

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
    if (target == kStandardStream) {
        mWritePath = target;
        mTemporary = false;
        return true;
    }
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
        // rename() replaces a symbolic link itself, not the file it points at, so the link is
        // resolved first. If that fails, mPlace stays the path as given.
        char resolved[PATH_MAX];
        if (realpath(target.c_str(), resolved) != nullptr) mPlace = resolved;
        mode = info.st_mode & 07777;
        mReplaces = true;
    }
    // The temporary file shares the target's directory because rename() cannot cross file systems.
    // For "out/a.wav" the pattern is "out/.a.wav.kzdecode-XXXXXX", whose last six characters
    // mkstemp fills in.
    std::string pattern = directoryOf(mPlace) + "/." + nameOf(mPlace) + ".kzdecode-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        *error = "cannot create " + target + ": " + strerror(errno);
        return false;
    }
    // mkstemp creates the file with mode 0600, so the replaced file's permissions, or a new file's
    // usual ones, are set here.
    fchmod(fd, mode);
    close(fd);
    mWritePath = pattern;
    mTemporary = true;
    mForcedExitNote = removeOnForcedExit(mWritePath.c_str());
    return true;
}

int OutputFile::openForWriting(std::string* error) {
    // Standard output is duplicated so that the writer can close its descriptor while
    // audioOutput() stays open.
    const int fd = mWritePath == kStandardStream
                       ? fcntl(audioOutput(), F_DUPFD_CLOEXEC, 0)
                       : ::open(mWritePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) *error = "cannot create " + displayName() + ": " + strerror(errno);
    return fd;
}

std::string OutputFile::displayName() const {
    return mTarget == kStandardStream ? "standard output" : mTarget;
}

bool OutputFile::keep(std::string* error) {
    if (!mTemporary) return true;
    if (rename(mWritePath.c_str(), mPlace.c_str()) != 0) {
        *error = "cannot write " + mTarget + ": " + strerror(errno);
        // Comes after the message is built, since unlink() may change errno.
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

namespace {

// The file a path names; "-" names the standard stream `standard`.
bool statOf(const std::string& path, int standard, struct stat* info) {
    return path == kStandardStream ? fstat(standard, info) == 0 : stat(path.c_str(), info) == 0;
}

// Both files exist and are one, unless the second is a device: devices
// such as /dev/null take any number of writers.
bool sameFile(const std::string& first, int firstStandard, const std::string& second) {
    struct stat one;
    struct stat other;
    if (!statOf(first, firstStandard, &one) || !statOf(second, STDOUT_FILENO, &other)) {
        return false;
    }
    if (S_ISCHR(other.st_mode)) return false;
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The path with every link followed, whether or not the file it names
// exists: its folder made absolute, its last part followed while it is a
// link. "" when it cannot be resolved (a folder missing, a loop of links).
std::string resolvedPath(const std::string& path) {
    std::string current = path;
    // As many links as the system follows before it calls them a loop.
    for (int links = 0; links < 40; ++links) {
        const size_t slash = current.rfind('/');
        const std::string folder =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : current.substr(0, slash));
        const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
        char* absolute = realpath(folder.c_str(), nullptr);
        if (absolute == nullptr) return "";
        const std::string base = absolute;
        free(absolute);
        const std::string joined = (base == "/" ? "" : base) + "/" + name;
        char target[PATH_MAX];
        const ssize_t length = readlink(joined.c_str(), target, sizeof(target) - 1);
        if (length < 0) return joined;
        target[length] = '\0';
        current = target[0] == '/' ? std::string(target) : base + "/" + target;
    }
    return "";
}

}  // namespace

bool isSameFile(const std::string& input, const std::string& output) {
    return sameFile(input, STDIN_FILENO, output);
}

bool isSameTarget(const std::string& first, const std::string& second) {
    struct stat info;
    if (statOf(first, STDOUT_FILENO, &info) && statOf(second, STDOUT_FILENO, &info)) {
        return sameFile(first, STDOUT_FILENO, second);
    }
    if (first == second) return true;
    // A file yet to be made, and a dangling link that points at it, are one
    // target when their paths resolve to one.
    if (first == kStandardStream || second == kStandardStream) return false;
    const std::string resolved = resolvedPath(first);
    return !resolved.empty() && resolved == resolvedPath(second);
}

}  // namespace kzdecode
