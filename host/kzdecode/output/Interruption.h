#pragma once

namespace kzdecode {

// SIGINT, SIGTERM and SIGPIPE end a decode early but cleanly: the handler
// only notes the signal, the decode loop stops after the read in progress,
// the output file is completed with what was decoded (a pipe or FIFO whose
// reader does not take it in a short while gets what it took), and
// kzdecode exits 128 + the signal number, as shells expect. A second SIGINT or SIGTERM
// ends the process at once, removing the unfinished temporary output first.
// A signal the process inherited as ignored stays ignored.
void installInterruptionHandlers();

// 0, or the first signal that asked kzdecode to stop; from any thread.
int pendingInterruption();
// True once a signal asked kzdecode to stop: what a wait that would block
// (a read of a pipe, the open of a FIFO) looks at to give up.
bool stopRequested();

// Notes that a write found the reader of a pipe gone: SIGPIPE's news, also
// when the signal was blocked and never came. Safe from any thread.
void noteBrokenPipe();

// Notes a file that a forced exit removes: up to kForcedExitFiles at once,
// each until it is forgotten. Every decode running holds one temporary file,
// so the number of decodes a batch runs at once is bounded by it. Returns
// the note's number, or -1 when every place is taken (the file then
// survives a forced exit). Safe from any thread while the handlers run.
constexpr int kForcedExitFiles = 4096;
int removeOnForcedExit(const char* path);
// Forgets note `note` (-1 is none).
void forgetForcedExitRemoval(int note);

// "SIGINT", "SIGTERM", "SIGPIPE".
const char* signalName(int signal);

}  // namespace kzdecode
