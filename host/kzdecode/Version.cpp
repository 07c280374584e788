/*
 * Prints the version line, falling back to the default plugin path when none is given.
 */
#include "Version.h"

#include <cstdio>

#include "Plugin.h"

namespace kzdecode {

void printVersion(const CommandLine& line) {
    const std::string plugin = line.plugin.empty() ? defaultPluginPath() : line.plugin;
    printf("kzdecode %s, plugin %s\n", KZ_VERSION, plugin.c_str());
}

}  // namespace kzdecode
