#pragma once

namespace kzdecode {

// SIGINT, SIGTERM and SIGPIPE end a decode early but cleanly: the handler
// only notes the signal, the decode loop stops after the read in progress,
// the output file is completed with what was decoded, and kzdecode exits
// 128 + the signal number, as shells expect. A second SIGINT or SIGTERM
// ends the process at once (a decode stuck inside one read), removing the
// unfinished temporary output first.
void installInterruptionHandlers();

// 0, or the first signal that asked kzdecode to stop.
int pendingInterruption();

// The file a forced exit removes; null forgets it.
void removeOnForcedExit(const char* path);

// "SIGINT", "SIGTERM", "SIGPIPE".
const char* signalName(int signal);

}  // namespace kzdecode
