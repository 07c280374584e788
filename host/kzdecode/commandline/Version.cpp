#include "Version.h"

#include <cstdio>

#include "ExitAndSummary.h"
#include "Plugin.h"

namespace kzdecode {

int printVersion(const CommandLine& line) {
    const std::string path = line.plugin.empty() ? defaultPluginPath() : line.plugin;
    printf("kzdecode %s, plugin %s\n", KZ_VERSION, path.c_str());
    // The line names the plugin a decode would use: say so when that one
    // would not load, rather than let a decode find out.
    Plugin plugin;
    std::string error;
    if (plugin.open(path, &error)) return kExitSuccess;
    fflush(stdout);
    printError(error);
    return kExitFailure;
}

}  // namespace kzdecode
