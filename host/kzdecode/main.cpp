// kzdecode: decodes a file's first audio track through the libkz_audio
// plugin, loaded and driven as the device's media framework does.

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "Batch.h"
#include "CommandLine.h"
#include "Decode.h"
#include "ExitAndSummary.h"
#include "Info.h"
#include "InputStream.h"
#include "Interruption.h"
#include "LogRouting.h"
#include "OutputFile.h"
#include "OwnOutput.h"
#include "Plugin.h"
#include "TrackExtractor.h"
#include "Version.h"
#include "framework/Properties.h"

namespace {

using namespace kzdecode;

// Refuses outputs that would harm the user's files or terminal; the exit
// status, kExitSuccess when none does.
int refuseOutputs(const CommandLine& line) {
    // Audio is binary: on a terminal it garbles the screen and helps no one.
    if (!line.info && line.output == "-" && isatty(STDOUT_FILENO)) {
        printError("standard output is a terminal; redirect it, or name a file with -o");
        return kExitUsage;
    }
    // Neither the output nor the log may replace an input, whichever it is.
    for (const std::string& input : line.inputs) {
        if (!line.output.empty() && isSameFile(input, line.output)) {
            printError("the output " + line.output + " is the input file; name another output");
            return kExitFailure;
        }
        if (!line.logFile.empty() && isSameFile(input, line.logFile)) {
            printError("the log " + line.logFile + " is the input file; name another log");
            return kExitFailure;
        }
    }
    if (!line.logFile.empty() && !line.output.empty() && isSameTarget(line.output, line.logFile)) {
        printError("the log " + line.logFile + " is also the output; name another log");
        return kExitFailure;
    }
    return line.outDir.empty() ? kExitSuccess : refuseBatchClashes(line);
}

// Describes or decodes as the command line asks; the exit status.
int run(const CommandLine& line, const LogRouting& log) {
    if (line.info) return printInfo(line);
    Plugin plugin;
    std::string error;
    if (!plugin.open(line.plugin, &error)) {
        printError(error);
        return kExitFailure;
    }
    if (!line.outDir.empty()) return decodeBatch(line, plugin.factory(), log);
    return decode(line, plugin.factory(), log);
}

int run(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!parseCommandLine(argc, argv, &line, &error)) {
        printError(error);
        return kExitUsage;
    }
    if (line.help) {
        fputs(usageText().c_str(), stdout);
        return kExitSuccess;
    }
    if (line.version) return printVersion(line);
    if (!settleOutputPath(&line.output, &error)) {
        printError(error);
        return kExitFailure;
    }
    const int refused = refuseOutputs(line);
    if (refused != kExitSuccess) return refused;
    installInterruptionHandlers();
    kzhost::InputStream::setStopRequest(stopRequested);
    LogRouting log;
    if (!log.open(line.verbosity, line.logFile, &error)) {
        printError(error);
        return kExitFailure;
    }
    separateOwnOutput(line.verbosity >= 2, line.output == "-");
    kzhost::TrackExtractor::setDemuxerVerbosity(line.verbosity);
    for (const auto& property : line.properties) {
        kzprop::set(property.first.c_str(), property.second.c_str());
    }
    int status = run(line, log);
    // A log asked for and lost is a failure, said once, whatever the run
    // (the decode may have said it already).
    if (!log.close(&error)) {
        if (!error.empty()) printError(error);
        if (status == kExitSuccess) status = kExitFailure;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing thrown below may end the process with an abort: one line, and
    // the failure's exit status.
    try {
        return run(argc, argv);
    } catch (const std::exception& thrown) {
        printError(std::string("internal error: ") + thrown.what());
    } catch (...) {
        printError("internal error: an unknown exception");
    }
    return kExitFailure;
}
