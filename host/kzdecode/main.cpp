// kzdecode: decodes a file's first audio track through the libkz_audio
// plugin, loaded and driven as the device's media framework does.

#include <cstdio>

#include "CommandLine.h"
#include "Decode.h"
#include "OwnOutput.h"
#include "Plugin.h"
#include "Report.h"
#include "TrackExtractor.h"
#include "framework/Log.h"
#include "framework/Properties.h"

namespace {

// Framework log lines shown on stderr, by -v count.
const int kLogLevels[] = {KZ_LOG_WARN, KZ_LOG_INFO, KZ_LOG_DEBUG};

}  // namespace

int main(int argc, char** argv) {
    using namespace kzdecode;

    CommandLine line;
    std::string error;
    if (!parseCommandLine(argc, argv, &line, &error)) {
        printError(error);
        return kExitUsage;
    }
    if (line.help) {
        fputs(usageText(), stdout);
        return kExitSuccess;
    }
    kzlog::setMinPriority(kLogLevels[line.verbosity]);
    separateOwnOutput(line.verbosity >= 2);
    kzhost::TrackExtractor::setDemuxerVerbosity(line.verbosity);
    for (const auto& property : line.properties) {
        kzprop::set(property.first.c_str(), property.second.c_str());
    }

    Plugin plugin;
    if (!plugin.open(line.plugin, &error)) {
        printError(error);
        return kExitFailure;
    }
    return decode(line, plugin.factory());
}
