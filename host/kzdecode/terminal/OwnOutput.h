#pragma once

#include <cstdio>

namespace kzdecode {

// kzdecode's standard output carries its own lines (--trace) only, or the
// decoded audio (-o -). The plugin's codec layers trace on the process's
// standard output too, once per decoding step; like the framework log,
// that trace is hidden unless asked for (-vv), so it never floods the
// terminal, mixes with the trace lines or breaks into the audio. When the
// audio goes to standard output, kzdecode's own lines and a trace asked for
// go to stderr. Call once, before the plugin is loaded; kzdecode then
// writes its lines to ownOutput() and the audio to audioOutput().
void separateOwnOutput(bool showPluginOutput, bool audioOnStdout);
FILE* ownOutput();
// The descriptor standard output had, for the audio; -1 unless asked for.
int audioOutput();

}  // namespace kzdecode
