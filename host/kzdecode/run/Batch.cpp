#include "Batch.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "BatchReport.h"
#include "Decode.h"
#include "ExitAndSummary.h"
#include "Interruption.h"
#include "OutputFile.h"
#include "Progress.h"
#include "ProgressText.h"

namespace kzdecode {

namespace {

std::string baseNameWithoutExtension(const std::string& input) {
    std::string path = input;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A leading dot starts a hidden name, not an extension.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

int processorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}

// What one decode holds open at once: its input and its output.
constexpr rlim_t kDescriptorsPerDecode = 2;
// Kept free for what the run opens besides: the plugin's libraries, the
// log, the terminal.
constexpr rlim_t kSpareDescriptors = 32;

rlim_t openDescriptors() {
    rlim_t count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(folder);
    }
    return count;
}

// As many decodes at once as the limit of open files allows, the soft limit
// raised to the hard one first; says so, with the count asked and the
// arithmetic, when `wanted` is lowered and was asked for.
int withinDescriptorLimit(int wanted, int asked, bool quiet) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
    bool raised = false;
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit higher = limit;
        higher.rlim_cur = limit.rlim_max;
        raised = setrlimit(RLIMIT_NOFILE, &higher) == 0;
        if (raised) limit = higher;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return wanted;
    const rlim_t taken = std::min(limit.rlim_cur, openDescriptors() + kSpareDescriptors);
    const rlim_t room = limit.rlim_cur - taken;
    const int allowed = static_cast<int>(std::max<rlim_t>(
        1, std::min<rlim_t>(room / kDescriptorsPerDecode, static_cast<rlim_t>(wanted))));
    if (allowed < wanted && asked > 0 && !quiet) {
        fprintf(
            stderr,
            "kzdecode: --jobs %d lowered to %d: the limit of open files (%s) is %llu, "
            "kzdecode keeps %llu for its own use, and each decode holds %llu of the %llu "
            "left%s\n",
            asked, allowed, raised ? "ulimit -Hn, to which kzdecode raised ulimit -n" : "ulimit -n",
            static_cast<unsigned long long>(limit.rlim_cur), static_cast<unsigned long long>(taken),
            static_cast<unsigned long long>(kDescriptorsPerDecode),
            static_cast<unsigned long long>(room),
            room < kDescriptorsPerDecode ? "; one decode runs all the same" : "");
    }
    return allowed;
}

// The folder must be there before any file goes in; one level is made.
bool makeOutDir(const std::string& dir, std::string* error) {
    struct stat info;
    if (stat(dir.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        *error = "--out-dir " + dir + " is not a folder";
        return false;
    }
    if (mkdir(dir.c_str(), 0777) == 0) return true;
    *error = "cannot create the folder " + dir + ": " + strerror(errno);
    return false;
}

// What every decoding thread shares: the inputs to take in turn, and the
// finished ones for the main thread to report.
class BatchQueue {
public:
    explicit BatchQueue(std::vector<BatchFile>* files) : mFiles(files) {}

    // The index of the next file to decode, or -1 when none is left or a
    // signal stopped the run.
    long take() {
        if (pendingInterruption() != 0) return -1;
        const size_t index = mNext.fetch_add(1);
        return index < mFiles->size() ? static_cast<long>(index) : -1;
    }
    void finished(size_t index) {
        std::lock_guard<std::mutex> lock(mLock);
        mDone.push_back(index);
        mChanged.notify_one();
    }
    void workerEnded() {
        std::lock_guard<std::mutex> lock(mLock);
        ++mEndedWorkers;
        mChanged.notify_one();
    }
    // Waits a moment for news; the finished files since the last call, and
    // whether every worker has ended.
    std::deque<size_t> wait(int workers, bool* allEnded) {
        std::unique_lock<std::mutex> lock(mLock);
        mChanged.wait_for(lock, std::chrono::milliseconds(100),
                          [&] { return !mDone.empty() || mEndedWorkers == workers; });
        std::deque<size_t> done;
        done.swap(mDone);
        *allEnded = mEndedWorkers == workers;
        return done;
    }
    // The audio every file decoded so far, the running ones included.
    std::atomic<int64_t>* decodedUs() { return &mDecodedUs; }

private:
    std::vector<BatchFile>* mFiles;
    std::atomic<size_t> mNext{0};
    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<size_t> mDone;
    int mEndedWorkers = 0;
    std::atomic<int64_t> mDecodedUs{0};
};

// One file through its own decoder, with the single decode's rules; its
// log lines count for it alone, and its audio goes to `decodedUs` as it
// decodes.
FileResult decodeOne(const CommandLine& line, const BatchFile& file,
                     CreateKzAudioDecoderFunc factory, const LogRouting& log,
                     std::atomic<int64_t>* decodedUs) {
    CommandLine own = line;
    own.inputs = {file.input};
    own.output = file.output;
    own.outDir.clear();
    // The run's own line shows the progress; no file draws one.
    own.quiet = true;
    LogRouting::RunScope scope(file.input);
    DecodedAudioScope decoded(decodedUs);
    // Nothing thrown may end a thread, and with it the process.
    try {
        FileResult result = decodeFile(own, factory, log);
        // A decode that succeeded counted its audio exactly; a failed one
        // keeps what it decoded on the way.
        if (result.exitStatus == kExitSuccess) decoded.settle(result.mediaSeconds);
        return result;
    } catch (const std::exception& thrown) {
        FileResult result;
        result.exitStatus = kExitFailure;
        result.message = std::string("internal error: ") + thrown.what();
        return result;
    }
}

void work(const CommandLine& line, CreateKzAudioDecoderFunc factory, const LogRouting& log,
          std::vector<BatchFile>* files, BatchQueue* queue) {
    for (long index = queue->take(); index >= 0; index = queue->take()) {
        BatchFile& file = (*files)[static_cast<size_t>(index)];
        file.result = decodeOne(line, file, factory, log, queue->decodedUs());
        file.finished = true;
        queue->finished(static_cast<size_t>(index));
    }
    queue->workerEnded();
}

// Prints each file's line as it finishes, under the run's progress line.
class BatchReporter {
public:
    BatchReporter(const CommandLine& line, size_t total)
        : mQuiet(line.quiet), mStatus(!line.quiet), mBegan(std::chrono::steady_clock::now()) {
        mProgress.total = total;
    }

    void finished(const BatchFile& file) {
        ++mProgress.done;
        const bool ok = file.result.exitStatus == kExitSuccess;
        if (!ok) ++mProgress.failed;
        if (ok && mQuiet) return;
        mStatus.clear();
        if (ok) {
            fprintf(stderr, "%s\n", batchFileLine(file).c_str());
        } else {
            printError(batchFileLine(file));
        }
    }
    void draw(const std::atomic<int64_t>& decodedUs) {
        if (!mStatus.due()) return;
        mProgress.mediaSeconds = decodedUs.load(std::memory_order_relaxed) / 1e6;
        mProgress.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - mBegan).count();
        mStatus.draw(batchProgressText(mStatus.width(), mProgress));
    }
    void end(const std::vector<BatchFile>& files) {
        mStatus.clear();
        if (!mQuiet) fputs(batchTable(files).c_str(), stderr);
    }

private:
    bool mQuiet;
    StatusLine mStatus;
    BatchProgress mProgress;
    std::chrono::steady_clock::time_point mBegan;
};

int exitStatusOf(const std::vector<BatchFile>& files) {
    if (const int signal = pendingInterruption()) return 128 + signal;
    for (const BatchFile& file : files) {
        if (file.finished && file.result.exitStatus != kExitSuccess) return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

std::string batchOutputPath(const std::string& outDir, const std::string& input, OutputKind kind) {
    return outDir + "/" + baseNameWithoutExtension(input) +
           (kind == OutputKind::kRaw ? ".raw" : ".wav");
}

int refuseBatchClashes(const CommandLine& line) {
    // Every input by the file it is, so that no output reaches one through
    // a link, whichever side the link is on.
    std::map<FileIdentity, std::string> inputAt;
    for (const std::string& input : line.inputs) {
        if (input == "-") {
            printError("standard input cannot be one of the inputs of --out-dir");
            return kExitUsage;
        }
        FileIdentity identity;
        if (identityOf(input, &identity)) inputAt.emplace(identity, input);
    }
    std::map<std::string, std::string> inputOf;
    std::map<FileIdentity, std::string> outputAt;
    for (const std::string& input : line.inputs) {
        const std::string output = batchOutputPath(line.outDir, input, line.outputKind);
        const auto [earlier, added] = inputOf.emplace(output, input);
        if (!added) {
            printError(earlier->second + " and " + input + " would both be written to " + output +
                       "; rename one or decode them into different folders");
            return kExitUsage;
        }
        FileIdentity identity;
        if (identityOf(output, &identity)) {
            const auto overInput = inputAt.find(identity);
            if (overInput != inputAt.end()) {
                printError("the output " + output + " is the input file " + overInput->second +
                           "; name another --out-dir");
                return kExitFailure;
            }
            const auto [other, first] = outputAt.emplace(identity, output);
            if (!first) {
                printError("the outputs " + other->second + " and " + output +
                           " are one file; name another --out-dir");
                return kExitFailure;
            }
        }
        if (line.logFile.empty()) continue;
        if (isSameFile(input, line.logFile)) {
            printError("the log " + line.logFile + " is the input file " + input +
                       "; name another log");
            return kExitFailure;
        }
        if (isSameTarget(output, line.logFile)) {
            printError("the log " + line.logFile + " is also the output of " + input +
                       "; name another log");
            return kExitFailure;
        }
    }
    return kExitSuccess;
}

int decodeBatch(const CommandLine& line, CreateKzAudioDecoderFunc factory, const LogRouting& log) {
    std::string error;
    if (!makeOutDir(line.outDir, &error)) {
        printError(error);
        return kExitFailure;
    }
    std::vector<BatchFile> files(line.inputs.size());
    for (size_t i = 0; i < files.size(); ++i) {
        files[i].input = line.inputs[i];
        files[i].output = batchOutputPath(line.outDir, line.inputs[i], line.outputKind);
    }
    const int wanted = static_cast<int>(
        std::min(files.size(), static_cast<size_t>(line.jobs > 0 ? line.jobs : processorCount())));
    const int workers = withinDescriptorLimit(wanted, line.jobs, line.quiet);
    BatchQueue queue(&files);
    BatchReporter reporter(line, files.size());
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back(work, std::cref(line), factory, std::cref(log), &files, &queue);
    }
    for (bool allEnded = false; !allEnded;) {
        for (size_t index : queue.wait(workers, &allEnded)) reporter.finished(files[index]);
        reporter.draw(*queue.decodedUs());
    }
    for (std::thread& thread : threads) thread.join();
    reporter.end(files);
    return exitStatusOf(files);
}

}  // namespace kzdecode
