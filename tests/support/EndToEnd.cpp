/*
 * Runs external programs, captures what they print and turns it into samples, trace lines or
 * fixtures for tests to compare. runCommand is the base: referenceDecode and makeFixture call it
 * and treat a failed start or a nonzero exit as failure, and ffmpegDecode builds a command line
 * for referenceDecode. Samples from a WAV file and from a decoder's stdout pass through the same
 * little-endian conversion, so compareSamples can set them side by side.
 */
#include "EndToEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace kztest {

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift, because a byte of 0x80 or more moved up
    // by 24 would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::vector<int16_t> samplesFromBytes(const uint8_t* bytes, size_t size) {
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<int16_t> samples(size / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(le16(bytes + 2 * i));
    }
    return samples;
}

// Drains both pipes until the child closes them.
void collect(int outFd, int errFd, std::string* out, std::string* err) {
    // Both pipes are watched together. Reading one to its end first could hang, with the child
    // blocked on writing to the other full pipe and never closing the first.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int open = 2;
    char chunk[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN, since a hangup may be reported alone and
            // only a read returning 0 shows the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = read(fds[i].fd, chunk, sizeof(chunk));
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe stays in the array without
                // waking the loop again.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    int outPipe[2];
    int errPipe[2];
    // These early returns leave started false and exitCode at -1, which callers take as a failure.
    if (argv.empty() || pipe(outPipe) != 0) return result;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // The child needs only the write ends, which by now are duplicated onto its stdout and stderr.
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);

    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the spawn call. The list must end
    // with a null pointer.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write ends before collect, or the pipes would never report end
    // of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        // posix_spawnp returns the error number itself instead of setting errno.
        result.err = std::string("cannot run ") + argv[0] + ": " + strerror(spawned);
        return result;
    }
    result.started = true;
    // Output is drained before the wait, because a child with more output than a pipe holds cannot
    // exit until someone reads it.
    collect(outPipe[0], errPipe[0], &result.out, &result.err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // Follows the shell's convention: a child killed by signal 9 gives 137.
        result.exitCode = 128 + WTERMSIG(status);
    }
    return result;
}

bool haveTool(const std::string& tool) {
    const char* path = getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // Empty PATH entries are skipped, so the current directory is not searched through them.
        if (!folder.empty() && access((folder + "/" + tool).c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool readWav16(const std::string& path, WavData* wav, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 ||
        memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = path + " is not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    size_t pos = 12;
    // Walks the chunks, each an 8-byte header of id and size followed by its body. Unknown chunks
    // are stepped over, and the walk ends at the first data chunk.
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        const size_t size = le32(chunk + 4);
        const size_t body = pos + 8;
        const size_t available = bytes.size() - body;
        // Offsets below count from the chunk header, so the format tag at body offset 0 is read at
        // 8, and the bits per sample at body offset 14 at 22.
        if (memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && available >= 16) {
            wav->formatTag = le16(chunk + 8);
            wav->channels = le16(chunk + 10);
            wav->sampleRate = static_cast<int>(le32(chunk + 12));
            wav->bitsPerSample = le16(chunk + 22);
            // WAVE_FORMAT_EXTENSIBLE: the mask, and the subformat's tag.
            if (wav->formatTag == 0xFFFE && size >= 40 && available >= 40) {
                wav->channelMask = le32(chunk + 28);
                wav->subformatTag = le16(chunk + 32);
            }
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            const bool pcm =
                wav->formatTag == 1 || (wav->formatTag == 0xFFFE && wav->subformatTag == 1);
            // The format must come before the data, as the samples cannot be interpreted without
            // it.
            if (!haveFormat || !pcm || wav->bitsPerSample != 16) {
                *error = path + " is not 16-bit PCM";
                return false;
            }
            if (size > available) {
                *error = path + ": data chunk runs past the end of the file";
                return false;
            }
            wav->samples = samplesFromBytes(chunk + 8, size);
            return true;
        }
        // Chunk bodies are padded to an even length that the size field leaves out: a body at 44
        // with size 5 puts the next chunk at 50.
        pos = body + size + (size & 1);
    }
    *error = path + " has no data chunk";
    return false;
}

bool referenceDecode(const std::vector<std::string>& argv, std::vector<int16_t>* samples,
                     std::string* error) {
    const CommandResult result = runCommand(argv);
    if (!result.started || result.exitCode != 0) {
        *error = argv[0] + " failed (" + std::to_string(result.exitCode) + "): " + result.err;
        return false;
    }
    *samples =
        samplesFromBytes(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size());
    return true;
}

bool ffmpegDecode(const std::string& input, const std::vector<std::string>& inputArgs,
                  std::vector<int16_t>* samples, std::string* error,
                  const std::vector<std::string>& outputArgs) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error"};
    argv.insert(argv.end(), inputArgs.begin(), inputArgs.end());
    // ffmpeg applies options to the file named after them, so inputArgs go before -i and
    // outputArgs after the input.
    argv.insert(argv.end(), {"-i", input});
    argv.insert(argv.end(), outputArgs.begin(), outputArgs.end());
    argv.insert(argv.end(), {"-f", "s16le", "-"});
    return referenceDecode(argv, samples, error);
}

std::vector<TraceLine> parseTrace(const std::string& out) {
    std::vector<TraceLine> lines;
    std::istringstream text(out);
    // Extraction stops at the first text that does not fit three numbers; the lines parsed until
    // then are kept.
    TraceLine line;
    while (text >> line.status >> line.timeUs >> line.bytes) lines.push_back(line);
    return lines;
}

SampleComparison compareSamples(const std::vector<int16_t>& expected,
                                const std::vector<int16_t>& actual) {
    SampleComparison c;
    c.expectedCount = expected.size();
    c.actualCount = actual.size();
    c.compared = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < c.compared; ++i) {
        // Widened to int, since the difference can reach 65535, from -32768 to 32767.
        const int diff = std::abs(static_cast<int>(expected[i]) - static_cast<int>(actual[i]));
        if (diff == 0) continue;
        if (c.differing == 0) c.firstDiff = i;
        ++c.differing;
        if (diff > c.maxAbsDiff) c.maxAbsDiff = diff;
    }
    return c;
}

// For expected {1, 5, 9} and actual {1, 7} the text is "expected 3 samples, got 2; 1 of 2 differ
// (first at 1, max |diff| 2)". A length mismatch alone shows only in the counts.
std::string describe(const SampleComparison& c) {
    std::ostringstream text;
    text << "expected " << c.expectedCount << " samples, got " << c.actualCount << "; "
         << c.differing << " of " << c.compared << " differ";
    if (c.differing > 0)
        text << " (first at " << c.firstDiff << ", max |diff| " << c.maxAbsDiff << ")";
    return text.str();
}

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kztest-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, null-terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) mPath = name.data();
}

TempDir::~TempDir() {
    // The path stays empty when the folder could not be made, and then there is nothing to remove.
    if (mPath.empty()) return;
    // The error_code overload reports failures without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

bool makeFixture(const std::vector<std::string>& argv, std::string* error) {
    const CommandResult result = runCommand(argv);
    if (result.started && result.exitCode == 0) return true;
    *error = argv[0] + " could not make the fixture (" + std::to_string(result.exitCode) +
             "): " + result.err;
    return false;
}

}  // namespace kztest
