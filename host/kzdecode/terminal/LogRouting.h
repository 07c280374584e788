#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace kzdecode {

// Where the framework log's lines go. The decoders log what a device log
// holds, errors included, on every ordinary decode; on a terminal that would
// teach people to ignore errors. So stderr shows the lines of the priority
// the verbosity asks for (fatal only by default; info and above with -v,
// each kind of line once, so that a line logged for every frame shows only
// its first time; everything with -vv), a log file (--log) receives every
// line as a device log shows it, and the lines the decoders logged but
// stderr did not show are counted for the summary, which is worth showing
// only when one of them may say something: a warning or an error other
// than a decoder's routine set-up lines, or any warning or error of a run
// that went wrong.
//
// Several decodes may run at once, each on a thread of its own: the lines a
// thread logs while a RunScope lives on it are counted for that run alone,
// and carry the run's label wherever they are shown or written.
class LogRouting {
    struct HiddenLines {
        std::string tag;
        int64_t lines;
        int lowestPriority;
    };
    // What one run's decoders logged that stderr did not show.
    struct RunLines {
        std::string label;
        std::vector<HiddenLines> hidden;
        // A hidden warning or error that is not a routine set-up line.
        bool hiddenNews = false;
        // Why a decoder said it cannot decode, in its latest such line.
        std::string reason;
        // Under -v: the kinds of line shown already (tag and message with
        // its numbers taken out).
        std::set<std::string> shownKinds;
    };

public:
    // Counts the lines logged on the calling thread for a run of its own,
    // labelled `label` (an input's name), while it lives.
    class RunScope {
    public:
        explicit RunScope(const std::string& label);
        ~RunScope();

    private:
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;
        RunLines mLines;
        RunLines* mOuter;
    };

    LogRouting() = default;
    // Gives the log back to its default sink.
    ~LogRouting();

    // Takes over the framework log; false with a one-line reason when the
    // log file cannot be created.
    bool open(int verbosity, const std::string& logFile, std::string* error);

    // Completes the log file; false with a one-line reason when any of its
    // lines could not be written (a full disk, a device that takes none),
    // and with none when written() gave that reason already. Without a log
    // file, true.
    bool close(std::string* error);
    // Writes out what the log file holds so far: false with the one-line
    // reason when any of its lines could not be written, for a decode to say
    // before it puts its output in place. Without a log file, true.
    bool written(std::string* error) const;

    // "AACDecoder logged 5 lines; -v shows them", or "" when stderr showed
    // every line the decoders logged; of the calling thread's run.
    std::string hiddenLinesSummary() const;

    // True when a line stderr did not show may tell the user something, of
    // the calling thread's run: a warning or an error that is not a
    // decoder's routine set-up line. The set-up lines say nothing of why a
    // run failed or ended early either.
    bool hiddenLinesMatter() const { return currentRun().hiddenNews; }

    // Why a decoder said, in a line of its own, that it cannot decode the
    // stream ("libkzwmapro.so could not be opened"); "" when none did; of
    // the calling thread's run.
    const std::string& decoderReason() const { return currentRun().reason; }

private:
    LogRouting(const LogRouting&) = delete;
    LogRouting& operator=(const LogRouting&) = delete;

    const RunLines& currentRun() const;
    RunLines& currentRun();

    // The run the calling thread's lines count for; null: the main run. The
    // framework calls the sink on the thread that logs, so no other thread
    // touches a run's counts while it is in progress.
    static thread_local RunLines* sCurrentRun;

    static void sink(int prio, const char* tag, const char* message, void* cookie);
    static void fatal(const char* cond, const char* tag, const char* message);
    void take(int prio, const char* tag, const char* message);
    void writeToFile(const std::string& label, int prio, const char* tag, const char* message);
    void count(RunLines* run, int prio, const char* tag, const char* message);
    bool shown(RunLines* run, int prio, const char* tag, const char* message);

    int mVerbosity = 0;
    int mShownFrom = 0;
    FILE* mFile = nullptr;
    std::string mFileName;
    // The first error writing the log file, kept for close(); 0 while none.
    // Runs on several threads write the file at once.
    mutable std::atomic<int> mFileError{0};
    // written() gave the reason: close() does not give it again.
    mutable std::atomic<bool> mFileErrorSaid{false};
    // The run of the threads that have no RunScope.
    RunLines mMainRun;
};

}  // namespace kzdecode
