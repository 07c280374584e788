#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kzdecode {

// Where the framework log's lines go. The decoders log what a device log
// holds, errors included, on every ordinary decode; on a terminal that would
// teach people to ignore errors. So stderr shows the lines of the priority
// the verbosity asks for (fatal only by default, info and above with -v,
// everything with -vv), a log file (--log) receives every line as a device
// log shows it, and the lines the decoders logged but stderr did not show
// are counted for the summary.
class LogRouting {
public:
    LogRouting() = default;
    // Gives the log back to its default sink.
    ~LogRouting();

    // Takes over the framework log; false with a one-line reason when the
    // log file cannot be created.
    bool open(int verbosity, const std::string& logFile, std::string* error);

    // "AACDecoder logged 5 lines; -v shows them", or "" when stderr showed
    // every line the decoders logged.
    std::string hiddenLinesSummary() const;

    // The latest line of error priority a decoder logged that stderr did
    // not show, as "E/WMAProDecoder: cannot decode: ..."; "" when none. A
    // decoder that refuses a stream often says why there.
    const std::string& lastHiddenError() const { return mLastHiddenError; }

private:
    LogRouting(const LogRouting&) = delete;
    LogRouting& operator=(const LogRouting&) = delete;

    struct HiddenLines {
        std::string tag;
        int64_t lines;
        int lowestPriority;
    };

    static void sink(int prio, const char* tag, const char* message, void* cookie);
    static void fatal(const char* cond, const char* tag, const char* message);
    void take(int prio, const char* tag, const char* message);
    void writeToFile(int prio, const char* tag, const char* message);
    void count(int prio, const char* tag);

    int mVerbosity = 0;
    int mShownFrom = 0;
    FILE* mFile = nullptr;
    std::vector<HiddenLines> mHidden;
    std::string mLastHiddenError;
};

}  // namespace kzdecode
