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
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr char kStandardStream[] = "-";

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How often an open that waits for a FIFO's reader asks whether to stop.
constexpr useconds_t kReaderPollUs = 50000;

// Opens a target that is not a regular file. A FIFO with no reader yet
// would block the open, deaf to a signal: it is tried without waiting, again
// and again, until a reader comes or a stop is asked (-1 with EINTR).
int openInPlace(const std::string& path) {
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd >= 0) {
            const int flags = fcntl(fd, F_GETFL);
            if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO) return -1;
        if (stopRequested()) {
            errno = EINTR;
            return -1;
        }
        usleep(kReaderPollUs);
    }
}

// Where ".EXT" of NAME.EXT begins; npos for a name with none.
size_t extensionAt(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == 0 ? std::string::npos : dot;
}

// NAME.partial.EXT for NAME.EXT: what a failed decode keeps beside the file
// it leaves as it was.
std::string partialNameFor(const std::string& name) {
    const size_t dot = extensionAt(name);
    if (dot == std::string::npos) return name + ".partial";
    return name.substr(0, dot) + ".partial" + name.substr(dot);
}

// ".EXT" of NAME.EXT, when short enough to keep in a name of kzdecode's
// own; "" for none.
std::string extensionOf(const std::string& name) {
    constexpr size_t kLongestKept = 8;
    const size_t dot = extensionAt(name);
    if (dot == std::string::npos || name.size() - dot > kLongestKept) return "";
    return name.substr(dot);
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
        // A symbolic link keeps pointing at the file it names, now new.
        struct stat link;
        char resolved[PATH_MAX];
        if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
            realpath(target.c_str(), resolved) != nullptr) {
            mPlace = resolved;
        }
        mode = info.st_mode & 07777;
        mReplaces = true;
    }
    // A short name of its own, so that it fits beside a target of any
    // legal length.
    std::string pattern = directoryOf(mPlace) + "/.kzdecode-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        // An existing file is replaced by a new one made beside it: the
        // folder refused that one, whatever the file itself allows.
        *error = mReplaces ? "cannot write " + target + ": a new file cannot be made in " +
                                 directoryOf(mPlace) + " to replace it with: " + strerror(errno)
                           : "cannot create " + target + ": " + strerror(errno);
        return false;
    }
    fchmod(fd, mode);
    close(fd);
    mWritePath = pattern;
    mTemporary = true;
    mForcedExitNote = removeOnForcedExit(mWritePath.c_str());
    return true;
}

int OutputFile::openForWriting(std::string* error) {
    int fd = -1;
    if (mWritePath == kStandardStream) {
        fd = fcntl(audioOutput(), F_DUPFD_CLOEXEC, 0);
    } else if (mTemporary) {
        fd = ::open(mWritePath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else {
        fd = openInPlace(mWritePath);
    }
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

bool OutputFile::keepApart(std::string* kept, std::string* error) {
    if (!mTemporary) return false;
    // Beside the target, named as the target's folder is named.
    const size_t slash = mPlace.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : mPlace.substr(0, slash + 1);
    // A new name only: link() never replaces a file, rename() would.
    std::string name = directory + partialNameFor(nameOf(mPlace));
    if (link(mWritePath.c_str(), name.c_str()) != 0) {
        // Taken already (never replaced: it may be a file of the user's),
        // or too long a name: one of kzdecode's own, of the target's kind.
        const std::string extension = extensionOf(nameOf(mPlace));
        name = directory + "kzdecode-partial-XXXXXX" + extension;
        const int fd = mkstemps(&name[0], static_cast<int>(extension.size()));
        if (fd < 0) {
            *error = "cannot keep what was decoded beside " + mTarget + ": " + strerror(errno);
            discard();
            return false;
        }
        close(fd);
        if (rename(mWritePath.c_str(), name.c_str()) != 0) {
            *error = "cannot keep what was decoded beside " + mTarget + ": " + strerror(errno);
            unlink(name.c_str());
            discard();
            return false;
        }
    }
    discard();
    *kept = name;
    return true;
}

namespace {

// The file a path names; "-" names the standard stream `standard`.
bool statOf(const std::string& path, int standard, struct stat* info) {
    return path == kStandardStream ? fstat(standard, info) == 0 : stat(path.c_str(), info) == 0;
}

// Two files the system describes are one: the same inode of one device.
bool oneFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Both files exist and are one, unless the second is a device: devices
// such as /dev/null take any number of writers.
bool sameFile(const std::string& first, int firstStandard, const std::string& second) {
    struct stat one;
    struct stat other;
    if (!statOf(first, firstStandard, &one) || !statOf(second, STDOUT_FILENO, &other)) {
        return false;
    }
    return !S_ISCHR(other.st_mode) && oneFile(one, other);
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

bool identityOf(const std::string& path, FileIdentity* identity) {
    struct stat info;
    if (!statOf(path, STDOUT_FILENO, &info) || S_ISCHR(info.st_mode)) return false;
    *identity = {info.st_dev, info.st_ino};
    return true;
}

bool settleOutputPath(std::string* output, std::string* error) {
    if (output->empty() || *output == kStandardStream) return true;
    struct stat named;
    struct stat standard;
    if (stat(output->c_str(), &named) == 0) {
        if (fstat(STDOUT_FILENO, &standard) == 0 && oneFile(named, standard)) {
            *output = kStandardStream;
        }
        return true;
    }
    // /dev/fd/N of a descriptor not open now would later name one of
    // kzdecode's own.
    const std::string descriptors = "/proc/" + std::to_string(getpid()) + "/fd/";
    if (resolvedPath(*output).compare(0, descriptors.size(), descriptors) == 0) {
        *error = "cannot create " + *output + ": " + strerror(EBADF);
        return false;
    }
    return true;
}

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
