#include "Verdict.h"

#include <cmath>
#include <cstdio>

#include "DecoderRules.h"
#include "ExitAndSummary.h"
#include "Interruption.h"
#include "TrackTime.h"

namespace kzdecode {

namespace {

using End = RunOutcome::End;

Verdict failure(const std::string& message, bool keepAudio) {
    Verdict verdict;
    verdict.message = message;
    verdict.keepAudio = keepAudio;
    verdict.exitStatus = kExitFailure;
    return verdict;
}

std::string decodedSeconds(const RunOutcome& outcome) {
    const int32_t rate = outcome.format.sampleRate;
    return kzhost::secondsText(rate > 0 ? outcome.frames * 1000000 / rate : 0);
}

// The decoder refused the track before any audio came out.
std::string refusal(const RunContext& context, const RunOutcome& outcome) {
    const std::string known = knownFailure(context.decoder, context.facts);
    if (!known.empty()) return known;
    const std::string decoder = "the " + context.decoder + " decoder";
    const std::string track = describeTrack(context.facts);
    const std::string status =
        context.decoderReason.empty() ? statusMeaning(outcome.status) : context.decoderReason;
    if (outcome.end == End::kStartFailed) {
        return decoder + " failed to start on " + track + ": " + status;
    }
    return decoder + " refused " + track + ": " + status + "; kzdecode decodes " + kAllDecoded;
}

Verdict interrupted(const RunContext& context, const RunOutcome& outcome) {
    std::string message = std::string("interrupted by ") + signalName(outcome.signal) + " after " +
                          decodedSeconds(outcome) + " of audio";
    // Standard output has passed the audio on already.
    const std::string& output = context.line.output;
    if (!output.empty() && output != "-" && outcome.frames > 0)
        message += "; " + output + " holds it";
    Verdict verdict = failure(message, true);
    verdict.exitStatus = 128 + outcome.signal;
    return verdict;
}

bool seekPassedTheEnd(const RunContext& context, const RunOutcome& outcome) {
    if (!context.line.seek) return false;
    if (outcome.frames == 0) return true;
    // The written audio starts at the asked time, unless --no-trim keeps
    // what came before it: then a run that went on to the stream's end
    // without reaching that time never found it.
    const int64_t seekUs = llround(context.line.seekSeconds * 1e6);
    return context.line.noTrim && !outcome.cutShort && outcome.audioEndUs <= seekUs;
}

std::string pastTheEnd(const RunContext& context, const RunOutcome& outcome) {
    char target[40];
    snprintf(target, sizeof(target), "%g s", context.line.seekSeconds);
    std::string message = std::string("the seek to ") + target + " is past the end of the track";
    if (outcome.frames > 0)
        return message + ": its audio ends at " + kzhost::secondsText(outcome.audioEndUs);
    if (context.durationUs <= 0) return message;
    // A cut file announces more than it holds.
    if (context.durationUs > llround(context.line.seekSeconds * 1e6)) {
        return message + "'s audio, which ends before the " +
               kzhost::secondsText(context.durationUs) + " the container announces";
    }
    return message + ", which lasts " + kzhost::secondsText(context.durationUs);
}

// A track of a packet or two may end before a decoder that holds its
// first frame back hands out any audio.
constexpr int64_t kFewestPacketsForAudio = 3;

std::string noAudio(const RunContext& context) {
    const std::string known = knownFailure(context.decoder, context.facts);
    if (!known.empty()) return known;
    std::string message = "the " + context.decoder + " decoder produced no audio from " +
                          describeTrack(context.facts);
    // A cut file gives the decoder the file's end for audio.
    if (!context.cutShort.empty()) return message + ": " + context.cutShort;
    const int64_t packets = context.tap.trackPayloadBuffers();
    if (packets > 0 && packets < kFewestPacketsForAudio) {
        message += std::string(": the track holds only ") + std::to_string(packets) +
                   (packets == 1 ? " packet" : " packets");
        if (context.durationUs > 0) message += " (" + kzhost::secondsText(context.durationUs) + ")";
        return message + ", too little for the decoder to hand out its first audio";
    }
    if (const char* decodes = whatDecoderDecodes(context.decoder)) {
        message += std::string("; it decodes ") + decodes;
    }
    return message;
}

// The run reached the end of the stream: was it a decode?
Verdict judgeEnd(const RunContext& context, const RunOutcome& outcome) {
    if (seekPassedTheEnd(context, outcome)) return failure(pastTheEnd(context, outcome), false);
    if (outcome.frames == 0 && context.tap.holdsAudio()) return failure(noAudio(context), false);
    return Verdict();
}

}  // namespace

Verdict judgeRun(const RunContext& context, const RunOutcome& outcome) {
    if (outcome.end == End::kInterrupted) return interrupted(context, outcome);
    if (!context.trackFailure.empty()) return failure(context.trackFailure, true);
    switch (outcome.end) {
        case End::kOutputFailed:
            return failure(outcome.error, true);
        case End::kStartFailed:
            return failure(refusal(context, outcome), false);
        case End::kReadFailed:
            if (outcome.frames == 0) return failure(refusal(context, outcome), false);
            return failure("the " + context.decoder + " decoder failed to read the track after " +
                               decodedSeconds(outcome) +
                               " of audio: " + statusMeaning(outcome.status),
                           true);
        default:
            return judgeEnd(context, outcome);
    }
}

}  // namespace kzdecode
