#include "Decode.h"

#include <chrono>
#include <csignal>

#include "CutShort.h"
#include "DecodeRun.h"
#include "DecoderSession.h"
#include "ExitAndSummary.h"
#include "InputTags.h"
#include "Interruption.h"
#include "OutputFile.h"
#include "PcmWriter.h"
#include "PresentationCut.h"
#include "TrackExtractor.h"
#include "Verdict.h"

namespace kzdecode {

using android::MediaSource;
using android::sp;

namespace {

// The output file and its writer, kept apart: the file decides where the
// bytes land and whether they replace the target, the writer what they are.
class Output {
public:
    bool open(const std::string& target, const PcmWriterSettings& settings, std::string* error) {
        if (target.empty()) return true;
        mWanted = true;
        if (!mFile.prepare(target, error)) return false;
        const int fd = mFile.openForWriting(error);
        if (fd < 0) return false;
        PcmWriterSettings own = settings;
        own.replacesAFile = mFile.replacesAFile();
        mWriter.open(fd, mFile.displayName(), own);
        return true;
    }
    PcmWriter* writer() { return mWanted ? &mWriter : nullptr; }
    // Completes the file and puts it in place; on failure nothing replaces
    // the target.
    bool keep(std::string* error) {
        if (!mWanted) return true;
        if (!mWriter.finish(error)) {
            mFile.discard();
            return false;
        }
        return mFile.keep(error);
    }
    // Completes the file of a decode that failed with `failure`, part way or
    // (`whole`) after the audio was all decoded. An existing target stays as
    // it was and the file goes beside it. What the message adds: where the
    // file went, or why none was kept (unless the failure said so already);
    // "" when the part went where it was asked.
    std::string keepFailed(const std::string& failure, bool whole = false) {
        std::string error;
        std::string kept;
        const bool done = mFile.replacesAFile()
                              ? mWriter.finish(&error) && mFile.keepApart(&kept, &error)
                              : keep(&error);
        if (!done) {
            mFile.discard();
            return error == failure ? "" : "; " + error;
        }
        if (kept.empty())
            return whole && mWanted ? "; " + mFile.displayName() + " holds the whole decode" : "";
        return "; " + mFile.displayName() + " is left as it was and " + kept +
               (whole ? " holds the whole decode" : " holds what was decoded");
    }

private:
    bool mWanted = false;
    OutputFile mFile;
    PcmWriter mWriter;
};

// Only the AAC decoder's FAAD2 path hands out more than two channels in an
// order of its own; only a WAV track names the speakers of its channels,
// which its decoder passes through as they lie.
PcmWriterSettings writerSettings(const CommandLine& line, const std::string& decoder,
                                 const TrackFacts& facts, int64_t durationUs) {
    PcmWriterSettings settings;
    settings.kind = line.outputKind;
    settings.origin.aacLibraryOrder = decoder == "AAC" && facts.hasAacConfig;
    settings.origin.channelConfiguration = facts.aac.channelConfiguration;
    settings.origin.trackMask = facts.channelMask;
    settings.origin.trackChannels = facts.channels;
    settings.durationUs = durationUs;
    return settings;
}

struct Decoder {
    std::string name;
    sp<MediaSource> source;
    std::string component;
};

FileResult failed(const std::string& message) {
    FileResult result;
    result.exitStatus = kExitFailure;
    result.message = message;
    return result;
}

// A step before the decode that a signal broke off (an open waiting for a
// FIFO's other end, a read of a silent pipe) ends as the signal asks;
// otherwise it failed.
FileResult failedUnlessStopped(const std::string& message) {
    const int signal = pendingInterruption();
    if (signal == 0) return failed(message);
    FileResult result = failed(std::string("interrupted by ") + signalName(signal) +
                               " before any audio was decoded");
    result.exitStatus = 128 + signal;
    result.signal = signal;
    return result;
}

FileResult succeeded(const Decoder& decoder, const RunOutcome& outcome, double wallSeconds) {
    FileResult result;
    result.summary = summaryText(decoder.name, decoder.component, outcome.format.sampleRate,
                                 outcome.format.channels, outcome.frames, wallSeconds);
    result.mediaSeconds = outcome.format.sampleRate > 0
                              ? static_cast<double>(outcome.frames) / outcome.format.sampleRate
                              : 0.0;
    return result;
}

}  // namespace

FileResult decodeFile(const CommandLine& line, CreateKzAudioDecoderFunc factory,
                      const LogRouting& log) {
    const auto began = std::chrono::steady_clock::now();
    std::string error;
    DecoderSession session(line.host, line.track, line.decoder);
    if (!session.open(line.inputs.front(), &error)) return failedUnlessStopped(error);
    switch (session.init(factory, "", false)) {
        case DecoderSession::Init::kUnfit:
        case DecoderSession::Init::kKnownFailure:
            return failed(session.refusal());
        case DecoderSession::Init::kNoDecoder:
            return failed(session.noDecoderExplained());
        case DecoderSession::Init::kReady:
            break;
    }
    kzhost::TrackExtractor& track = session.track();
    Decoder decoder = {session.decoderName(), session.decoder(), session.component()};
    int64_t durationUs = 0;
    const bool durationKnown = track.getFormat()->findInt64(android::kKeyDuration, &durationUs);
    const TrackFacts before = session.facts();

    Output output;
    PcmWriterSettings settings =
        writerSettings(line, decoder.name, before, durationKnown ? durationUs : -1);
    if (line.tags) settings.tags = inputTags(track);
    if (!output.open(line.output, settings, &error)) return failedUnlessStopped(error);
    const RunOutcome outcome =
        DecodeRun(line, decoder.source, output.writer(),
                  presentationCut(line, track.presentation(), decoder.name, before), durationUs,
                  track.durationEstimated())
            .run();
    const TrackFacts facts = session.facts();
    const std::string cutShort = track.cutShort();
    const RunContext context = {
        line,       decoder.name,        facts,   track.failure(), session.tap(),
        durationUs, log.decoderReason(), cutShort};
    const Verdict verdict = judgeRun(context, outcome);
    const bool keep =
        verdict.keepAudio && (verdict.exitStatus == kExitSuccess || outcome.frames > 0);
    FileResult result;
    int signal = outcome.end == RunOutcome::End::kInterrupted ? outcome.signal : 0;
    std::string logError;
    if (keep && verdict.exitStatus == kExitFailure) {
        // A failure part way never replaces an existing file.
        result = failed(verdict.message + output.keepFailed(verdict.message));
    } else if (keep && verdict.exitStatus == kExitSuccess && !log.written(&logError)) {
        // A lost log fails the run: the whole decode is kept, but never in
        // place of an existing file.
        result = failed(logError + output.keepFailed(logError, true));
    } else if (keep && !output.keep(&error)) {
        // The file that was to hold the audio is the news now. The last
        // writes go out as the file is completed: a reader that goes away
        // then stops the run as it would have during the decode.
        result = failed(error);
        if (verdict.exitStatus != kExitSuccess) {
            result.exitStatus = verdict.exitStatus;
        } else if ((signal = pendingInterruption()) != 0) {
            result.exitStatus = 128 + signal;
        }
    } else if (verdict.exitStatus != kExitSuccess) {
        result = failed(verdict.message);
        result.exitStatus = verdict.exitStatus;
    } else {
        const double wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        result = succeeded(decoder, outcome, wallSeconds);
        // A WAV header may state more than the cut file still holds, where
        // the demuxer times only what is there.
        const int64_t announcedUs = track.announcedDurationUs();
        result.warning = announcedUs > 0
                             ? cutShortWarning(line, outcome, announcedUs, false)
                             : cutShortWarning(line, outcome, durationKnown ? durationUs : 0,
                                               track.durationEstimated());
    }
    result.signal = signal;
    // What the decoders logged unseen is news only when one of those lines
    // may say something the run's own lines do not, whether it went well or
    // not.
    if (log.hiddenLinesMatter()) {
        result.hiddenLines = log.hiddenLinesSummary();
    }
    return result;
}

int decode(const CommandLine& line, CreateKzAudioDecoderFunc factory, const LogRouting& log) {
    const FileResult result = decodeFile(line, factory, log);
    // A reader that goes away ends a pipeline's writer; nothing went wrong
    // that the user needs told, unless they asked for more, or a file of
    // theirs holds only part of the audio now.
    const bool fileWritten = !line.output.empty() && line.output != "-";
    if (result.signal == SIGPIPE && line.verbosity == 0 && !fileWritten) return result.exitStatus;
    if (result.exitStatus != kExitSuccess) {
        printError(result.message);
    } else if (!line.quiet) {
        if (!result.warning.empty()) printError(result.warning);
        fprintf(stderr, "%s\n", result.summary.c_str());
    }
    if (!line.quiet && !result.hiddenLines.empty()) {
        fprintf(stderr, "%s\n", result.hiddenLines.c_str());
    }
    return result.exitStatus;
}

}  // namespace kzdecode
