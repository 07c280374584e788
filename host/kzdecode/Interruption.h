#pragma once

namespace kzdecode {

// SIGINT, SIGTERM and SIGPIPE end a decode early but cleanly: the handler
// only notes the signal, the decode loop stops after the read in progress,
// the output file is completed with what was decoded, and kzdecode exits
// 128 + the signal number, as shells expect. A second SIGINT or SIGTERM
// ends the process at once (a decode stuck inside one read), removing the
// unfinished temporary output first.
void installInterruptionHandlers();

// 0, or the first signal that asked kzdecode to stop; from any thread.
int pendingInterruption();

// Notes that a write found the reader of a pipe gone: SIGPIPE's news, also
// when the signal was blocked and never came. Safe from any thread.
void noteBrokenPipe();

// Notes a file that a forced exit removes: up to kForcedExitFiles at once
// (one per decode running), each until it is forgotten. Returns the note's
// number, or -1 when every place is taken (the file then survives a forced
// exit). Safe from any thread while the handlers run.
constexpr int kForcedExitFiles = 1024;
int removeOnForcedExit(const char* path);
// Forgets note `note` (-1 is none).
void forgetForcedExitRemoval(int note);

// "SIGINT", "SIGTERM", "SIGPIPE".
const char* signalName(int signal);

}  // namespace kzdecode
