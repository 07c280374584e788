#include "Interruption.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace kzdecode {

namespace {

struct HandledSignal {
    int number;
    const char* name;
};

// Every signal whose default would end the process without a core dump
// and that a person or a session may send: a closed terminal (SIGHUP) ends
// the decode as cleanly as Ctrl-C.
const HandledSignal kHandled[] = {
    {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGPIPE, "SIGPIPE"}, {SIGHUP, "SIGHUP"},
    {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},
};

// Lock-free atomics: safe in a signal handler and between the threads.
std::atomic<int> gPending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

// A file a forced exit removes. A note is claimed (free -> writing), filled,
// and published (ready); the handler takes a ready note (ready -> removing)
// before it reads the path, so that no thread rewrites a path the handler
// reads. The states are zero-initialised with the program (kFree is 0),
// apart from the paths: a start-up that set them one by one would touch a
// page of paths per note, four megabytes that most runs never use.
enum NoteState { kFree = 0, kWriting, kReady, kRemoving };
std::atomic<int> gNoteStates[kForcedExitFiles];
char gNotePaths[kForcedExitFiles][PATH_MAX];

void removeNotedFiles() {
    for (int i = 0; i < kForcedExitFiles; ++i) {
        int ready = kReady;
        if (gNoteStates[i].compare_exchange_strong(ready, kRemoving)) unlink(gNotePaths[i]);
    }
}

void onSignal(int number) {
    int none = 0;
    if (gPending.compare_exchange_strong(none, number)) return;
    // A broken pipe repeats with every write that follows; only a person
    // asking again means "now".
    if (number == SIGPIPE) return;
    removeNotedFiles();
    signal(number, SIG_DFL);
    raise(number);
}

}  // namespace

void installInterruptionHandlers() {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write blocked on a full pipe or terminal returns,
    // so that the decode loop gets to see the signal.
    action.sa_flags = 0;
    for (const HandledSignal& handled : kHandled) {
        // A signal the process began with ignored (nohup, a shell's
        // background job) stays ignored, as it does for any other command.
        struct sigaction inherited;
        if (sigaction(handled.number, nullptr, &inherited) == 0 &&
            inherited.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(handled.number, &action, nullptr);
    }
}

int pendingInterruption() { return gPending.load(); }

bool stopRequested() { return gPending.load() != 0; }

void noteBrokenPipe() {
    int none = 0;
    gPending.compare_exchange_strong(none, SIGPIPE);
}

int removeOnForcedExit(const char* path) {
    if (strlen(path) >= sizeof(gNotePaths[0])) return -1;
    for (int i = 0; i < kForcedExitFiles; ++i) {
        int free = kFree;
        if (!gNoteStates[i].compare_exchange_strong(free, kWriting)) continue;
        strcpy(gNotePaths[i], path);
        gNoteStates[i].store(kReady);
        return i;
    }
    return -1;
}

void forgetForcedExitRemoval(int note) {
    if (note < 0 || note >= kForcedExitFiles) return;
    // A note the handler is removing stays so: the process is ending.
    int ready = kReady;
    gNoteStates[note].compare_exchange_strong(ready, kFree);
}

const char* signalName(int signal) {
    for (const HandledSignal& handled : kHandled) {
        if (handled.number == signal) return handled.name;
    }
    return "a signal";
}

}  // namespace kzdecode
