/*
 * Moves the real standard output to a duplicate descriptor that ownOutput() returns, and points
 * descriptor 1 at /dev/null for all other writers.
 */
#include "OwnOutput.h"

#include <fcntl.h>
#include <unistd.h>

namespace kzdecode {

namespace {
FILE* gOwnOutput = nullptr;
}

void separateOwnOutput(bool showPluginOutput) {
    if (showPluginOutput) return;
    // Text still buffered must leave before descriptor 1 changes, or it would end in /dev/null.
    fflush(stdout);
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
    dup2(null, STDOUT_FILENO);
    close(null);
    gOwnOutput = stream;
}

FILE* ownOutput() { return gOwnOutput ? gOwnOutput : stdout; }

}  // namespace kzdecode
