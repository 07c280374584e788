// --info's text layout: one field per line, labels aligned, as soxi and
// faad -i print theirs.

#include <cinttypes>
#include <cstdio>

#include "ExitAndSummary.h"
#include "Info.h"
#include "InputStream.h"

namespace kzdecode {

namespace {

// A longer label is not cut: its colon and value just move right of the column. "Output channels"
// has 15 characters and still fits.
constexpr size_t kLabelWidth = 16;

// Appends one line to `out`: "File" gets 12 spaces, then ": ", so values begin after 18
// characters. Only the value goes through printable(); the label is written as given, so text
// taken from a file belongs in `value`.
void field(const std::string& label, const std::string& value, std::string* out) {
    std::string line = label;
    // The test matters, since resize() would also shorten a longer label.
    if (line.size() < kLabelWidth) line.resize(kLabelWidth, ' ');
    // A file's name, or a tag within the file, may hold any byte.
    *out += line + ": " + printable(value) + "\n";
}

// Zero takes the plural too: "0 channels".
std::string channelsText(int channels) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

// "00:01:02.500 (62.500 s)"; an estimate "~00:01:02.500 (~62.500 s,
// estimated from the bit rate)".
std::string durationText(int64_t durationUs, bool estimated) {
    // Only a negative duration is unknown; 0 prints as 00:00:00.000.
    if (durationUs < 0) return "unknown";
    // Rounded to whole milliseconds before the split, so that a carry reaches the minutes:
    // 59999600 us becomes 60000 ms and prints 00:01:00.000. Hours are not wrapped at 24; they
    // simply grow wider than two digits.
    const int64_t ms = (durationUs + 500) / 1000;
    const char* mark = estimated ? "~" : "";
    char text[120];
    snprintf(text, sizeof(text),
             "%s%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64 " (%s%.3f s%s)", mark,
             ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, mark, durationUs / 1e6,
             estimated ? ", estimated from the bit rate" : "");
    return text;
}

// "taken" wins over "decodable", as one track can be both. `taken` is negative when no track was
// chosen.
std::string streamText(const kzhost::AudioTrack& track, int taken) {
    const char* status =
        track.index == taken ? "taken" : (track.decodable ? "decodable" : "not decoded");
    return track.codec + ", " + std::to_string(track.sampleRate) + " Hz, " +
           channelsText(track.channels) + " (" + status + ")";
}

// The decoder table is asked first, because the setting has no say over a decoder that is not in
// it. `config.set` keeps an unset setting apart from one set to an empty value, which shows as a
// pair of quotes.
std::string enabledText(const FileInfo& info, const DecoderConfig& config) {
    if (!info.decoderKnown) return "no: the plugin's decoder table has no " + info.decoder;
    const std::string verdict = info.enabled ? "yes" : "no";
    if (!config.set) return verdict + " (\"media.decoder.cfg\" is unset)";
    return verdict + " (\"media.decoder.cfg\" is \"" + config.value + "\")";
}

std::string hertz(int32_t rate) { return std::to_string(rate) + " Hz"; }

// "44100 Hz", or what the first frame may change: "22050 Hz, or 44100 Hz
// if the first frame carries SBR (known only after it)".
std::string outputRateText(const DecoderOutput& output) {
    // 0 means that the first frame brings no other rate, so one rate is the whole answer.
    if (output.firstFrameSampleRate == 0) return hertz(output.sampleRate);
    return hertz(output.sampleRate) + ", or " + hertz(output.firstFrameSampleRate) +
           " if the first frame carries SBR (known only after it)";
}

void outputFields(const DecoderOutput& output, std::string* out) {
    // Rate and channels hold nothing meaningful while the output is not known, so the reason
    // replaces both fields.
    if (!output.known) return field("Output", "unknown: " + output.unknownWhy, out);
    field("Output rate", outputRateText(output), out);
    field("Output channels",
          std::to_string(output.channels) +
              (output.channelsNote.empty() ? "" : " (" + output.channelsNote + ")"),
          out);
}

// "frames 1024 to 111274 (2.500 s); priming 1024, padding 342 (edit list)",
// or "the whole decoded track, from its first audio (none)": there --seek
// counts from the decoder's first audio.
std::string presentationText(const kzhost::PresentationWindow& window) {
    const std::string source =
        std::string(" (") + kzhost::presentationSourceName(window.source) + ")";
    // Tested before the length: without a record the start is no known frame number, so none may
    // be printed.
    if (window.source == kzhost::PresentationWindow::Source::kNone) {
        return "the whole decoded track, from its first audio" + source;
    }
    // A negative length means the record does not give it, and the rate is the divisor below, so
    // it must be positive here.
    if (window.length < 0 || window.rate <= 0) return "the whole decoded track" + source;
    char text[200];
    // The second number is the frame after the last one: start 1024 and length 110250 give "1024
    // to 111274", and at 44100 Hz 2.500 s.
    snprintf(text, sizeof(text), "frames %" PRId64 " to %" PRId64 " (%.3f s)", window.start,
             window.start + window.length, static_cast<double>(window.length) / window.rate);
    std::string described = text;
    // Negative means not recorded; a recorded 0 is printed.
    if (window.priming >= 0) described += "; priming " + std::to_string(window.priming);
    if (window.padding >= 0) described += ", padding " + std::to_string(window.padding);
    return described + source;
}

}  // namespace

// The order of the calls is the order of the lines. `info.error` is not among the fields, so a
// caller has to report it separately.
std::string infoText(const FileInfo& info, const DecoderConfig& config) {
    std::string out;
    field("File", kzhost::InputStream::nameInMessages(info.path.c_str()), &out);
    field("Container", info.contents.container, &out);
    // Comes before the test for a taken track, so that the streams are listed even when none of
    // them was taken.
    for (const kzhost::AudioTrack& track : info.contents.audioTracks) {
        field("Audio stream " + std::to_string(track.index), streamText(track, info.takenTrack),
              &out);
    }
    // Everything below describes the taken track; without one the members hold only their
    // defaults, and printing them would look like facts.
    if (info.takenTrack < 0) {
        field("Stream taken", "none", &out);
        return out;
    }
    field("Stream taken", std::to_string(info.takenTrack), &out);
    field("Sample rate", std::to_string(info.sampleRate) + " Hz", &out);
    field("Channels", std::to_string(info.channels), &out);
    field("Duration", durationText(info.durationUs, info.durationEstimated), &out);
    if (!info.cutShort.empty()) field("Cut short", info.cutShort, &out);
    field("Presentation", presentationText(info.presentation), &out);
    outputFields(info.output, &out);
    field("Track", info.description, &out);
    field("Decoder", info.decoder, &out);
    field("Enabled", enabledText(info, config), &out);
    // The text layout shows `text` for both detail types; `jsonText` and `integer` serve the JSON
    // document.
    for (const InfoDetail& detail : info.details) field(detail.label, detail.text, &out);
    if (!info.refusal.empty()) field("Refusal", info.refusal, &out);
    return out;
}

}  // namespace kzdecode
