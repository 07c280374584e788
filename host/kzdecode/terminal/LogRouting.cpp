#include "LogRouting.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "ExitAndSummary.h"
#include "framework/Log.h"

namespace kzdecode {

namespace {

// The lowest priority stderr shows, by -v count.
const int kShownFrom[] = {KZ_LOG_FATAL, KZ_LOG_INFO, 0};
const char* const kShowingOption[] = {"", "-v", "-vv"};

// Tags that are not a decoder's: the factory's two lines and the host's own
// report every decode the same way, so they are not counted.
const char* const kRoutineTags[] = {"KzAudioDecoderInterface", "TrackExtractor"};

// Lines a decoder logs at set-up on every stream it decodes, at warning or
// error priority all the same: a configuration dump, a header's position.
struct RoutineLine {
    const char* tag;
    const char* start;  // how the message starts
};
// The AAC decoder dumps the stream's decoder-specific configuration one
// byte a line ("xxxx[1] = 0x12"), labelled with the first four letters of
// the word "specific".
const std::string kAacConfigByteLine = std::string("specific", 4) + "[";
const RoutineLine kRoutineLines[] = {
    {"AACDecoder", kAacConfigByteLine.c_str()},
    {"WMAProDecoder", "FIRST = "},
    {"WMAProDecoder", "FIRST mInputBuffer"},
};

// Lines in which a decoder says why it cannot decode a stream, in words a
// user can act on: what follows `start`, led by `lead`.
struct ReasonLine {
    const char* tag;
    const char* start;
    const char* lead;
};
const ReasonLine kReasonLines[] = {
    {"WMAProDecoder", "cannot decode: ", ""},
    {"WMAProDecoder", "first buffer unusable: ", "its first buffer is unusable: "},
};

// Under -v each kind of line shows once; past this many kinds in a run, a
// new kind counts as a repeat, so that the memory a run takes is bounded.
constexpr size_t kMostShownKinds = 256;

// The one routing the assert hook writes to (the hook takes no cookie).
LogRouting* gRouting = nullptr;

char priorityLetter(int prio) {
    static const char kLetters[] = "??VDIWEF";
    return (prio >= 0 && prio < 8) ? kLetters[prio] : '?';
}

// A log line has exactly one line end; some messages carry their own.
int shownLength(const char* message) {
    const size_t length = strlen(message);
    return static_cast<int>(length > 0 && message[length - 1] == '\n' ? length - 1 : length);
}

bool isRoutine(const char* tag) {
    for (const char* routine : kRoutineTags) {
        if (strcmp(routine, tag) == 0) return true;
    }
    return false;
}

bool isRoutineLine(const char* tag, const char* message) {
    for (const RoutineLine& line : kRoutineLines) {
        if (strcmp(line.tag, tag) == 0 && strncmp(line.start, message, strlen(line.start)) == 0) {
            return true;
        }
    }
    return false;
}

// The reason a line gives, or "" when it is not one of kReasonLines.
std::string reasonIn(const char* tag, const char* message) {
    for (const ReasonLine& line : kReasonLines) {
        const size_t start = strlen(line.start);
        if (strcmp(line.tag, tag) != 0 || strncmp(line.start, message, start) != 0) continue;
        std::string reason = std::string(line.lead) + (message + start);
        while (!reason.empty() && isspace(static_cast<unsigned char>(reason.back()))) {
            reason.pop_back();
        }
        return reason;
    }
    return "";
}

// The kind of a line: its tag and message with every run of digits as one
// '#', so that "len 4096" and "len 2048" are one kind.
std::string kindOf(const char* tag, const char* message) {
    std::string kind = std::string(tag) + '\n';
    for (const char* c = message; *c != '\0'; ++c) {
        if (!isdigit(static_cast<unsigned char>(*c))) {
            kind += *c;
        } else if (kind.back() != '#') {
            kind += '#';
        }
    }
    return kind;
}

}  // namespace

thread_local LogRouting::RunLines* LogRouting::sCurrentRun = nullptr;

LogRouting::RunScope::RunScope(const std::string& label) : mOuter(sCurrentRun) {
    mLines.label = label;
    sCurrentRun = &mLines;
}

LogRouting::RunScope::~RunScope() { sCurrentRun = mOuter; }

const LogRouting::RunLines& LogRouting::currentRun() const {
    return sCurrentRun ? *sCurrentRun : mMainRun;
}

LogRouting::RunLines& LogRouting::currentRun() { return sCurrentRun ? *sCurrentRun : mMainRun; }

LogRouting::~LogRouting() {
    if (gRouting == this) {
        kzlog::setSink(nullptr, nullptr);
        kzlog::setAssertHook(nullptr);
        gRouting = nullptr;
    }
    if (mFile) fclose(mFile);
}

bool LogRouting::open(int verbosity, const std::string& logFile, std::string* error) {
    if (!logFile.empty()) {
        mFile = fopen(logFile.c_str(), "w");
        if (mFile == nullptr) {
            *error = "cannot create the log " + logFile + ": " + strerror(errno);
            return false;
        }
        mFileName = logFile;
    }
    const int last = static_cast<int>(sizeof(kShownFrom) / sizeof(kShownFrom[0])) - 1;
    mVerbosity = verbosity < 0 ? 0 : (verbosity > last ? last : verbosity);
    mShownFrom = kShownFrom[mVerbosity];
    gRouting = this;
    kzlog::setSink(&LogRouting::sink, this);
    kzlog::setAssertHook(&LogRouting::fatal);
    return true;
}

bool LogRouting::close(std::string* error) {
    if (mFile == nullptr) return true;
    // The first error stays the one reported.
    const auto note = [this](int result) {
        int none = 0;
        if (result != 0) mFileError.compare_exchange_strong(none, errno);
    };
    note(fflush(mFile));
    note(fclose(mFile));
    mFile = nullptr;
    const int failure = mFileError.load();
    if (failure == 0) return true;
    *error = mFileErrorSaid ? "" : "cannot write the log " + mFileName + ": " + strerror(failure);
    return false;
}

bool LogRouting::written(std::string* error) const {
    if (mFile == nullptr) return true;
    int none = 0;
    if (fflush(mFile) != 0) mFileError.compare_exchange_strong(none, errno);
    const int failure = mFileError.load();
    if (failure == 0) return true;
    *error = "cannot write the log " + mFileName + ": " + strerror(failure);
    mFileErrorSaid = true;
    return false;
}

void LogRouting::sink(int prio, const char* tag, const char* message, void* cookie) {
    static_cast<LogRouting*>(cookie)->take(prio, tag ? tag : "", message);
}

// The framework prints a failed assertion's line on stderr itself; the log
// file must hold it too before the process aborts.
void LogRouting::fatal(const char*, const char* tag, const char* message) {
    if (gRouting && gRouting->mFile) {
        gRouting->writeToFile(gRouting->currentRun().label, KZ_LOG_FATAL, tag ? tag : "", message);
        fflush(gRouting->mFile);
    }
}

void LogRouting::take(int prio, const char* tag, const char* message) {
    RunLines& run = currentRun();
    if (mFile) writeToFile(run.label, prio, tag, message);
    if (shown(&run, prio, tag, message)) {
        // A line names files, whose names may hold any byte.
        const std::string line = run.label + (run.label.empty() ? "" : ": ") +
                                 priorityLetter(prio) + "/" + tag + ": " +
                                 std::string(message, static_cast<size_t>(shownLength(message)));
        fprintf(stderr, "%s\n", printable(line).c_str());
        return;
    }
    if (isRoutine(tag)) return;
    count(&run, prio, tag, message);
    const std::string reason = reasonIn(tag, message);
    if (!reason.empty()) run.reason = reason;
}

bool LogRouting::shown(RunLines* run, int prio, const char* tag, const char* message) {
    if (prio < mShownFrom) return false;
    // Everything shows at -vv, and a fatal line always does.
    if (mVerbosity != 1 || prio >= KZ_LOG_FATAL) return true;
    if (run->shownKinds.size() >= kMostShownKinds) return false;
    return run->shownKinds.insert(kindOf(tag, message)).second;
}

// "12-24 06:41:58.123  1234  1234 E AACDecoder: message", a device log's
// threadtime layout; a run's label leads its messages.
void LogRouting::writeToFile(const std::string& label, int prio, const char* tag,
                             const char* message) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    const int written =
        fprintf(mFile, "%02d-%02d %02d:%02d:%02d.%03ld %5d %5d %c %s: %s%s%.*s\n", local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000,
                static_cast<int>(getpid()), static_cast<int>(gettid()), priorityLetter(prio), tag,
                label.c_str(), label.empty() ? "" : ": ", shownLength(message), message);
    if (written < 0 || ferror(mFile)) {
        int none = 0;
        mFileError.compare_exchange_strong(none, errno != 0 ? errno : EIO);
    }
}

void LogRouting::count(RunLines* run, int prio, const char* tag, const char* message) {
    if (prio >= KZ_LOG_WARN && !isRoutineLine(tag, message)) run->hiddenNews = true;
    for (HiddenLines& hidden : run->hidden) {
        if (hidden.tag == tag) {
            ++hidden.lines;
            if (prio < hidden.lowestPriority) hidden.lowestPriority = prio;
            return;
        }
    }
    run->hidden.push_back({tag, 1, prio});
}

std::string LogRouting::hiddenLinesSummary() const {
    const std::vector<HiddenLines>& lines = currentRun().hidden;
    if (lines.empty()) return "";
    std::string summary;
    int lowest = KZ_LOG_FATAL;
    int64_t total = 0;
    for (const HiddenLines& hidden : lines) {
        total += hidden.lines;
        if (!summary.empty()) summary += ", ";
        summary += hidden.tag + " logged " + std::to_string(hidden.lines) +
                   (hidden.lines == 1 ? " line" : " lines");
        if (hidden.lowestPriority < lowest) lowest = hidden.lowestPriority;
    }
    // The least verbosity that would have shown every counted line.
    int needed = mVerbosity + 1;
    while (needed < 2 && lowest < kShownFrom[needed]) ++needed;
    return summary + "; " + kShowingOption[needed] + (total == 1 ? " shows it" : " shows them");
}

}  // namespace kzdecode
