/*
 * Repoints descriptor 1 with dup2 so that code printing there by itself lands elsewhere, while a
 * duplicate taken beforehand keeps the original destination. Two file-level variables hold the
 * outcome for ownOutput() and audioOutput(); until they are set, these return stdout and -1.
 */
#include "OwnOutput.h"

#include <fcntl.h>
#include <unistd.h>

namespace kzdecode {

namespace {
FILE* gOwnOutput = nullptr;
int gAudioOutput = -1;

// Points the process's standard output at `target` (a descriptor).
void redirectStdout(int target) {
    dup2(target, STDOUT_FILENO);
    close(target);
}
}  // namespace

void separateOwnOutput(bool showPluginOutput, bool audioOnStdout) {
    // Text still in stdio's buffer would otherwise come out at the new target after the switch.
    fflush(stdout);
    if (audioOnStdout) {
        gAudioOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        gOwnOutput = stderr;
        const int shown = showPluginOutput ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY);
        if (shown >= 0) redirectStdout(shown);
        return;
    }
    if (showPluginOutput) return;
    const int own = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (own < 0 || null < 0) {
        if (own >= 0) close(own);
        if (null >= 0) close(null);
        return;  // everything stays on standard output
    }
    FILE* stream = fdopen(own, "w");
    if (stream == nullptr) {
        close(own);
        close(null);
        return;
    }
    redirectStdout(null);
    gOwnOutput = stream;
}

FILE* ownOutput() { return gOwnOutput ? gOwnOutput : stdout; }

int audioOutput() { return gAudioOutput; }

}  // namespace kzdecode
