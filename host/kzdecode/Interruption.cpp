#include "Interruption.h"

#include <unistd.h>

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

volatile sig_atomic_t gPending = 0;
// Written only while the handled signals are blocked.
char gForcedExitPath[PATH_MAX];

void onSignal(int number) {
    if (gPending == 0) {
        gPending = number;
        return;
    }
    // A broken pipe repeats with every write that follows; only a person
    // asking again means "now".
    if (number == SIGPIPE) return;
    if (gForcedExitPath[0] != '\0') unlink(gForcedExitPath);
    signal(number, SIG_DFL);
    raise(number);
}

sigset_t handledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const HandledSignal& handled : kHandled) sigaddset(&set, handled.number);
    return set;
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
    for (const HandledSignal& handled : kHandled) sigaction(handled.number, &action, nullptr);
}

int pendingInterruption() { return gPending; }

void removeOnForcedExit(const char* path) {
    const sigset_t set = handledSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &set, &previous);
    gForcedExitPath[0] = '\0';
    if (path != nullptr && strlen(path) < sizeof(gForcedExitPath)) {
        strcpy(gForcedExitPath, path);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

const char* signalName(int signal) {
    for (const HandledSignal& handled : kHandled) {
        if (handled.number == signal) return handled.name;
    }
    return "a signal";
}

}  // namespace kzdecode
