/*
 * Takes one decode from input path to exit status. decode() opens the track, settles the decoder
 * name, puts a tap around the track and has the plugin's factory build a decoder on that tap. The
 * checks that can refuse the job come before the output is opened, so a refused job leaves an
 * existing target alone. After the run, judgeRun() turns the outcome into a verdict, which decides
 * whether the temporary output is renamed into place or dropped when Output goes out of scope.
 */
#include "Decode.h"

#include <chrono>
#include <cstring>

#include "DecodeRun.h"
#include "DecoderRules.h"
#include "OutputFile.h"
#include "PcmWriter.h"
#include "Report.h"
#include "TrackExtractor.h"
#include "TrackTap.h"
#include "Verdict.h"
#include "framework/Properties.h"

namespace kzdecode {

using android::MediaSource;
using android::sp;

namespace {

std::string refusalReason(const std::string& name) {
    // A default no one sets tells an unset property from an empty one.
    static const char kUnset[] = "\x01unset";
    char value[PROPERTY_VALUE_MAX];
    property_get("media.decoder.cfg", value, kUnset);
    const bool set = strcmp(value, kUnset) != 0;
    std::string reason = "the plugin returned no decoder for \"" + name + "\": the name is ";
    if (set) {
        reason += std::string("not enabled by \"media.decoder.cfg\" (\"") + value +
                  "\") or not in the decoder table";
    } else {
        reason += "not in the decoder table (\"media.decoder.cfg\" is unset)";
    }
    return reason;
}

int fail(const std::string& message) {
    printError(message);
    return kExitFailure;
}

// The output file and its writer, kept apart: the file decides where the
// bytes land and whether they replace the target, the writer what they are.
class Output {
public:
    // An empty target succeeds with mWanted still false, so writer() gives null and keep() has
    // nothing to do. After a failure here the caller just returns: the destructor of mFile removes
    // a temporary file already made.
    bool open(const std::string& target, const PcmWriterSettings& settings, std::string* error) {
        if (target.empty()) return true;
        mWanted = true;
        if (!mFile.prepare(target, error)) return false;
        const int fd = mFile.openForWriting(error);
        if (fd < 0) return false;
        mWriter.open(fd, mFile.displayName(), settings);
        return true;
    }
    PcmWriter* writer() { return mWanted ? &mWriter : nullptr; }
    // Completes the file and puts it in place; on failure nothing replaces
    // the target.
    bool keep(std::string* error) {
        if (!mWanted) return true;
        // Finishing comes before the rename, so a regular target is replaced only by a completed
        // file. For standard output or a device there is no temporary, and discard() then does
        // nothing.
        if (!mWriter.finish(error)) {
            mFile.discard();
            return false;
        }
        return mFile.keep(error);
    }

private:
    bool mWanted = false;
    OutputFile mFile;
    PcmWriter mWriter;
};

// Only the AAC decoder's FAAD2 path hands out more than two channels, in
// that library's order.
PcmWriterSettings writerSettings(const CommandLine& line, const std::string& decoder,
                                 const TrackFacts& facts, int64_t durationUs) {
    PcmWriterSettings settings;
    settings.kind = line.outputKind;
    // Both conditions are needed: the decoder name must be exactly "AAC" and the track's
    // configuration must have parsed.
    settings.origin.aacLibraryOrder = decoder == "AAC" && facts.hasAacConfig;
    settings.origin.channelConfiguration = facts.channelConfiguration;
    settings.durationUs = durationUs;
    return settings;
}

struct Decoder {
    std::string name;
    sp<MediaSource> source;
    std::string component;
};

void printSuccess(const CommandLine& line, const Decoder& decoder, const RunOutcome& outcome,
                  const LogRouting& log, double wallSeconds) {
    // Quiet drops the note about hidden log lines as well as the summary.
    if (line.quiet) return;
    printSummary(decoder.name, decoder.component, outcome.format.sampleRate,
                 outcome.format.channels, outcome.frames, wallSeconds);
    const std::string hidden = log.hiddenLinesSummary();
    if (!hidden.empty()) fprintf(stderr, "%s\n", hidden.c_str());
}

}  // namespace

int decode(const CommandLine& line, CreateKzAudioDecoderFunc factory, const LogRouting& log) {
    // Started before the input is opened, so the reported time covers opening, decoding and
    // completing the output. A steady clock is not moved by changes to the system time.
    const auto began = std::chrono::steady_clock::now();
    std::string error;
    sp<kzhost::TrackExtractor> track =
        kzhost::TrackExtractor::open(line.input.c_str(), line.host, &error);
    if (track == nullptr) return fail(error);
    Decoder decoder;
    decoder.name = line.decoder.empty() ? track->decoderName() : line.decoder;
    // Must stay ahead of the factory call: building a decoder on a track it cannot take would stop
    // the process instead of returning null.
    const std::string unfit =
        refuseUnfitDecoder(decoder.name, track->decoderName(), *track->getFormat(), line.input);
    if (!unfit.empty()) return fail(unfit);
    // An unknown duration stays 0 for the run and the verdict, while the writer's settings get -1
    // for it.
    int64_t durationUs = 0;
    const bool durationKnown = track->getFormat()->findInt64(android::kKeyDuration, &durationUs);

    sp<TrackTap> tap = new TrackTap(track);
    decoder.source = factory(tap, decoder.name.c_str());
    if (decoder.source == nullptr) return fail(refusalReason(decoder.name));
    const char* component = "";
    // The empty default stands when the decoder's format names no component.
    decoder.source->getFormat()->findCString(android::kKeyDecoderComponent, &component);
    decoder.component = component;
    const TrackFacts before = gatherTrackFacts(*track->getFormat(), tap->leadingBytes(),
                                               decoder.source->getFormat().get());
    const std::string known = knownFailure(decoder.name, before);
    if (!known.empty()) return fail(known);

    Output output;
    const PcmWriterSettings settings =
        writerSettings(line, decoder.name, before, durationKnown ? durationUs : -1);
    if (!output.open(line.output, settings, &error)) {
        return fail(error);
    }
    const RunOutcome outcome = DecodeRun(line, decoder.source, output.writer(), durationUs).run();
    // Gathered a second time because the run may have read the first buffer only now, and the
    // decoder's format may have changed since; the verdict should rest on the later facts.
    const TrackFacts facts = gatherTrackFacts(*track->getFormat(), tap->leadingBytes(),
                                              decoder.source->getFormat().get());
    const RunContext context = {line,       decoder.name,         facts, track->failure(), *tap,
                                durationUs, log.lastHiddenError()};
    const Verdict verdict = judgeRun(context, outcome);
    // A failed run keeps its audio only if it has at least one frame: a failure with 0 frames
    // leaves the old target in place, while a success with 0 frames still completes the file.
    const bool keep =
        verdict.keepAudio && (verdict.exitStatus == kExitSuccess || outcome.frames > 0);
    if (keep && !output.keep(&error)) {
        // The file that was to hold the audio is the news now.
        printError(error);
        // A failing status from the verdict wins over the general one, although the line printed
        // is about the output file.
        return verdict.exitStatus != kExitSuccess ? verdict.exitStatus : kExitFailure;
    }
    if (verdict.exitStatus != kExitSuccess) {
        printError(verdict.message);
        return verdict.exitStatus;
    }
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    printSuccess(line, decoder, outcome, log, wallSeconds);
    return kExitSuccess;
}

}  // namespace kzdecode
