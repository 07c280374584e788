/*
 * Reports what can be said of each input without running its decoder. gatherFileInfo() opens the
 * track, asks the plugin for a decoder that is never started, reads at most one buffer through the
 * tap, and fills a FileInfo with facts, details and a possible refusal. printInfo() does this for
 * the inputs in turn. It prints text after each one, but holds JSON back until the end because
 * that is a single document. An input that cannot be opened sets the exit status and does not stop
 * the others.
 */
#include "Info.h"

#include <cstdio>

#include "DecoderRules.h"
#include "InputStream.h"
#include "Interruption.h"
#include "OwnOutput.h"
#include "Plugin.h"
#include "Report.h"
#include "TrackFacts.h"
#include "TrackPackager.h"
#include "TrackTap.h"

namespace kzdecode {

namespace {

using Kind = TrackFacts::Kind;
using Type = InfoDetail::Type;

// The text serves the text layout, while the JSON takes detail.integer, so the two may differ: a
// rate can read "44100 Hz" in one and 44100 in the other.
InfoDetail integerDetail(const char* label, const char* key, int64_t value,
                         const std::string& text) {
    InfoDetail detail{label, key, Type::kInteger, text, ""};
    detail.integer = value;
    return detail;
}

InfoDetail integerDetail(const char* label, const char* key, int64_t value) {
    return integerDetail(label, key, value, std::to_string(value));
}

// The JSON value and the text of each way of signalling SBR or PS.
struct SignallingName {
    kzhost::AacSignalling signalling;
    const char* value;
    // SBR and PS need separate texts because each has its own object type and its own sync
    // extension; the JSON value is shared.
    const char* sbrText;
    const char* psText;
};

const SignallingName kSignallings[] = {
    {kzhost::AacSignalling::kHierarchical, "hierarchical", "hierarchical (object type 5)",
     "hierarchical (object type 29)"},
    {kzhost::AacSignalling::kBackwardCompatible, "backward-compatible",
     "backward compatible (sync extension 0x2b7)", "backward compatible (sync extension 0x548)"},
    {kzhost::AacSignalling::kNone, "none", "none", "none"},
};

// `sbr` tells which of the two rows is being built, true for SBR and false for PS, while `ps`
// tells whether the stream has PS at all.
InfoDetail signallingDetail(const char* label, const char* key, kzhost::AacSignalling signalling,
                            bool sbr, bool ps, bool implicit) {
    for (const SignallingName& row : kSignallings) {
        if (row.signalling != signalling) continue;
        // Tested only after a table row has matched, so a signalling value the table lacks reads
        // "unknown" even when SBR is assumed.
        if (implicit) {
            return {label, key, Type::kText,
                    "implicit: assumed for an AAC LC core of 24000 Hz or less", "implicit"};
        }
        // Object type 29 signals SBR as well as PS.
        const bool both = signalling == kzhost::AacSignalling::kHierarchical && ps;
        // With hierarchical signalling and PS, the SBR row also says "object type 29". Without PS
        // it says "object type 5", and backward compatible SBR keeps its own 0x2b7 text either
        // way.
        return {label, key, Type::kText, sbr && !both ? row.sbrText : row.psText, row.value};
    }
    return {label, key, Type::kText, "unknown", "unknown"};
}

// `format` must hold exactly one int conversion. With "0x%04x", 353 becomes "0x0161", followed by
// the name in parentheses unless `name` is null.
std::string named(int value, const char* format, const char* name) {
    char text[80];
    snprintf(text, sizeof(text), format, value);
    return name ? std::string(text) + " (" + name + ")" : text;
}

std::string bytesText(int64_t bytes) { return std::to_string(bytes) + " bytes"; }

// Stands in for the rows that a missing record would have filled. The empty JSON text makes the
// JSON fall back to `what`.
void noRecord(const char* what, std::vector<InfoDetail>* details) {
    details->push_back({"Format record", "format_record", Type::kText, what, ""});
}

void wavDetails(const TrackFacts& f, std::vector<InfoDetail>* details) {
    if (!f.hasWaveFormat) return noRecord("none found", details);
    details->push_back(
        integerDetail("Format tag", "format_tag", f.wave.formatTag,
                      named(f.wave.formatTag, "0x%04x", formatTagName(f.wave.formatTag))));
    details->push_back(integerDetail("Bits per sample", "bits_per_sample", f.wave.bitsPerSample));
    details->push_back(integerDetail("Block align", "block_align", f.wave.blockAlign,
                                     bytesText(f.wave.blockAlign)));
    details->push_back(integerDetail("Samples/block", "samples_per_block", f.wave.samplesPerBlock));
}

void aacDetails(const TrackFacts& f, std::vector<InfoDetail>* details) {
    // Added before the check below, so the source of the configuration is shown even when it does
    // not parse.
    details->push_back(
        {"Configuration", "configuration", Type::kText, f.fromEsds ? "esds" : "raw", ""});
    if (!f.hasAacConfig) return noRecord("no AudioSpecificConfig that parses", details);
    details->push_back(
        integerDetail("Object type", "object_type", f.aac.objectType,
                      named(f.aac.objectType, "%d", objectTypeName(f.aac.objectType))));
    details->push_back(signallingDetail("SBR", "sbr_signalling", f.aac.sbrSignalling, true,
                                        f.aac.ps, aacSbrAssumed(f)));
    // Never implicit: the assumption made for low-rate cores concerns SBR alone.
    details->push_back(
        signallingDetail("PS", "ps_signalling", f.aac.psSignalling, false, f.aac.ps, false));
    details->push_back(
        integerDetail("Channel config", "channel_configuration", f.aac.channelConfiguration));
    // A rate of 0 or less has no meaning in Hz, so the text names the index instead, as in
    // "reserved index 13". The JSON still gets the number itself.
    const std::string rate = f.aac.sampleRate > 0
                                 ? std::to_string(f.aac.sampleRate) + " Hz"
                                 : "reserved index " + std::to_string(f.aac.samplingIndex);
    details->push_back(integerDetail("Config rate", "config_sample_rate", f.aac.sampleRate, rate));
}

void wmaDetails(const TrackFacts& f, std::vector<InfoDetail>* details) {
    if (!f.hasWaveFormat) return noRecord("no decoder information record", details);
    // Version 0 means a format tag that is neither of the two; the text then shows the tag, while
    // the JSON has 0.
    const int version = f.wave.formatTag == 0x0160 ? 1 : f.wave.formatTag == 0x0161 ? 2 : 0;
    details->push_back(
        integerDetail("WMA version", "wma_version", version,
                      version ? std::to_string(version)
                              : named(f.wave.formatTag, "unknown (format tag 0x%04x)", nullptr)));
    // Widened before the multiplication, so a very large byte rate in the record does not overflow
    // a narrower type. 16000 bytes per second gives 128000 bit/s.
    const int64_t bitRate = static_cast<int64_t>(f.wave.avgBytesPerSec) * 8;
    details->push_back(
        integerDetail("Bit rate", "bit_rate", bitRate, std::to_string(bitRate) + " bit/s"));
    details->push_back(integerDetail("Block align", "block_align", f.wave.blockAlign,
                                     bytesText(f.wave.blockAlign)));
}

void wmaProDetails(const TrackFacts& f, std::vector<InfoDetail>* details) {
    details->push_back(integerDetail("Header size", "header_size", f.wmaProHeaderSize,
                                     bytesText(f.wmaProHeaderSize)));
}

// What decides decoding, by the kind of track.
struct DetailRow {
    Kind kind;
    void (*add)(const TrackFacts& facts, std::vector<InfoDetail>* details);
};

// A kind of track without a row here simply gets no details.
const DetailRow kDetailRows[] = {
    {Kind::kWav, wavDetails},
    {Kind::kAac, aacDetails},
    {Kind::kWma, wmaDetails},
    {Kind::kWmaPro, wmaProDetails},
};

// The track's first buffer, where in-band descriptions travel, as the tap
// kept its leading bytes: read now unless the decoder's construction read
// it already (WMA Pro's does).
std::vector<uint8_t> firstBufferBytes(TrackTap* tap) {
    if (!tap->leadingBytes().empty()) return tap->leadingBytes();
    tap->start();
    android::MediaBuffer* buffer = nullptr;
    // A successful read hands the buffer to the caller, who must release it. The content is not
    // needed here, since the tap has kept its leading bytes.
    if (tap->read(&buffer) == android::OK && buffer != nullptr) buffer->release();
    tap->stop();
    return tap->leadingBytes();
}

// The decoder the factory makes for the track, never started; null with
// the reason when there is none to ask.
android::sp<android::MediaSource> makeDecoder(const InfoPlugin& plugin,
                                              const android::sp<TrackTap>& tap,
                                              const std::string& name, std::string* why) {
    // The plugin failed to load; its error becomes the reason the output is unknown, and the rest
    // of the report goes on.
    if (plugin.factory == nullptr) {
        *why = plugin.error;
        return nullptr;
    }
    android::sp<android::MediaSource> decoder = plugin.factory(tap, name.c_str());
    if (decoder == nullptr) *why = "the plugin returned no decoder for \"" + name + "\"";
    return decoder;
}

}  // namespace

FileInfo gatherFileInfo(const std::string& path, const CommandLine& line,
                        const InfoPlugin& plugin) {
    FileInfo info;
    info.path = path;
    android::sp<kzhost::TrackExtractor> track = kzhost::TrackExtractor::open(
        path.c_str(), line.host, &info.error, line.track, &info.contents);
    // The contents may be filled even though no track could be opened, so the caller can print the
    // container's streams as well as the error.
    if (track == nullptr) return info;
    info.takenTrack = track->streamIndex();
    info.presentation = track->presentation();
    const android::sp<android::MetaData> format = track->getFormat();
    format->findInt32(android::kKeySampleRate, &info.sampleRate);
    format->findInt32(android::kKeyChannelCount, &info.channels);
    format->findInt64(android::kKeyDuration, &info.durationUs);
    info.durationEstimated = track->durationEstimated();
    info.cutShort = track->cutShort();
    const int64_t announcedUs = track->announcedDurationUs();
    // A reason the extractor gives itself comes first; the announced duration is used only when
    // there is none.
    if (info.cutShort.empty() && announcedUs > 0) {
        info.cutShort = "the file is cut short: its header announces " +
                        kzhost::secondsText(announcedUs) + " of audio";
    }

    info.decoder = line.decoder.empty() ? track->decoderName() : line.decoder;
    // Known and enabled are found independently, so a name can be enabled by the configuration and
    // still be one nothing here knows.
    info.decoderKnown = whatDecoderDecodes(info.decoder) != nullptr;
    info.enabled = enablesDecoder(readDecoderConfig(), info.decoder);
    info.refusal = refuseUnfitDecoder(info.decoder, track->decoderName(), *format,
                                      kzhost::InputStream::nameInMessages(path.c_str()));
    android::sp<TrackTap> tap = new TrackTap(track);
    // A decoder that cannot take the track would stop the process on it.
    android::sp<android::MediaSource> decoder;
    if (info.refusal.empty()) {
        decoder = makeDecoder(plugin, tap, info.decoder, &info.output.unknownWhy);
    } else {
        info.output.unknownWhy = "the decoder cannot take the track";
    }
    const android::sp<android::MetaData> decoded = decoder ? decoder->getFormat() : nullptr;
    // Comes after the decoder is made, because its construction may already have read the first
    // buffer; firstBufferBytes() then reads nothing more.
    const TrackFacts facts = gatherTrackFacts(*format, firstBufferBytes(tap.get()), decoded.get());
    info.description = describeTrack(facts);
    for (const DetailRow& row : kDetailRows) {
        if (row.kind == facts.kind) row.add(facts, &info.details);
    }
    if (decoded != nullptr) info.output = decoderOutput(facts, *decoded);
    // Needs the facts gathered above, and never replaces an earlier refusal.
    if (info.refusal.empty()) info.refusal = knownFailure(info.decoder, facts);
    return info;
}

int printInfo(const CommandLine& line) {
    FILE* out = ownOutput();
    const DecoderConfig config = readDecoderConfig();
    // Lives until the function returns, because plugin.factory points into the library it opened.
    Plugin loaded;
    InfoPlugin plugin;
    // Failing to load the plugin does not end the run or change the exit status.
    if (loaded.open(line.plugin, &plugin.error)) plugin.factory = loaded.factory();
    std::vector<FileInfo> infos;
    int status = kExitSuccess;
    bool printedAny = false;
    for (const std::string& input : line.inputs) {
        infos.push_back(gatherFileInfo(input, line, plugin));
        const FileInfo& info = infos.back();
        // A signal that broke off a wait for input ends the run as it asks.
        if (const int signal = pendingInterruption()) {
            printError(std::string("interrupted by ") + signalName(signal));
            // Leaves without printing the input just gathered. With JSON nothing has been written
            // at this point, so no partial document appears. SIGINT, number 2, gives 130.
            return 128 + signal;
        }
        // Only an error counts as failure here; a track the decoder refuses leaves the status at
        // success.
        if (!info.error.empty()) status = kExitFailure;
        if (line.json) continue;
        // Each input's lines, then its error, in the order of the inputs.
        if (!info.contents.container.empty()) {
            // The blank line goes between blocks, so an input with no container to show leaves no
            // stray gap.
            if (printedAny) fputs("\n", out);
            fputs(infoText(info, config).c_str(), out);
            printedAny = true;
        }
        // Pushes the buffered text out before the error goes to stderr, which keeps the two in
        // order when both reach one terminal.
        fflush(out);
        if (!info.error.empty()) printError(info.error);
    }
    if (line.json) {
        fputs(infoJson(infos, config).c_str(), out);
        for (const FileInfo& info : infos) {
            if (!info.error.empty()) printError(info.error);
        }
    }
    return status;
}

}  // namespace kzdecode
