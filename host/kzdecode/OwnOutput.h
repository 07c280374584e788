#pragma once

#include <cstdio>

namespace kzdecode {

// kzdecode's standard output carries its own lines (--trace) only. The
// plugin's codec layers trace on the process's standard output too, once per
// decoding step; like the framework log, that trace is hidden unless asked
// for (-vv), so it never floods the terminal or mixes with the trace lines.
// Call once, before the plugin is loaded; kzdecode then writes to ownOutput().
void separateOwnOutput(bool showPluginOutput);
FILE* ownOutput();

}  // namespace kzdecode
