// --info --json: the same facts as the text layout, as one document.

#include <nlohmann/json.hpp>

#include "Info.h"

namespace kzdecode {

namespace {

// Members keep the order they are set in, as the text layout has them.
using Json = nlohmann::ordered_json;

// The value, or null when the text is empty.
Json textOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

// The value, or null when it is below `least` (what the record does not say).
Json integerOrNull(int64_t value, int64_t least = 0) {
    return value < least ? Json() : Json(value);
}

Json streams(const FileInfo& info) {
    Json list = Json::array();
    for (const kzhost::AudioTrack& track : info.contents.audioTracks) {
        list.push_back({{"index", track.index},
                        {"codec", track.codec},
                        {"sample_rate", track.sampleRate},
                        {"channels", track.channels},
                        {"decodable", track.decodable}});
    }
    return list;
}

Json details(const FileInfo& info) {
    Json decides = Json::object();
    for (const InfoDetail& detail : info.details) {
        if (detail.type == InfoDetail::Type::kInteger) {
            decides[detail.key] = detail.integer;
        } else {
            decides[detail.key] = detail.jsonText.empty() ? detail.text : detail.jsonText;
        }
    }
    return decides;
}

// The frames a decode writes, at the track's rate, and where the window
// comes from; null lengths where the record does not say. Without a record
// the window starts at the decoder's first audio, whose frame only a
// decode tells: the start is null then.
Json presentation(const kzhost::PresentationWindow& window) {
    const bool recorded = window.source != kzhost::PresentationWindow::Source::kNone;
    return {{"source", kzhost::presentationSourceName(window.source)},
            {"rate", window.rate},
            {"start", integerOrNull(recorded ? window.start : -1)},
            {"starts_at_first_audio", !recorded},
            {"frames", integerOrNull(window.length)},
            {"priming", integerOrNull(window.priming)},
            {"padding", integerOrNull(window.padding)}};
}

// What the decoder hands out; null when no decoder could be asked.
Json output(const DecoderOutput& output) {
    if (!output.known) return Json();
    return {{"sample_rate", output.sampleRate},
            {"channels", output.channels},
            {"first_frame_sample_rate", integerOrNull(output.firstFrameSampleRate, 1)},
            {"channels_note", textOrNull(output.channelsNote)}};
}

void takenTrack(Json& file, const FileInfo& info, const DecoderConfig& config) {
    file["sample_rate"] = info.sampleRate;
    file["channels"] = info.channels;
    file["duration_seconds"] = info.durationUs < 0 ? Json() : Json(info.durationUs / 1e6);
    file["presentation"] = presentation(info.presentation);
    file["duration_estimated"] = info.durationEstimated;
    file["cut_short"] = textOrNull(info.cutShort);
    file["output_unknown"] = textOrNull(info.output.unknownWhy);
    file["output"] = output(info.output);
    file["track"] = info.description;
    file["decoder"] = info.decoder;
    file["decoder_known"] = info.decoderKnown;
    file["enabled"] = info.decoderKnown && info.enabled;
    // Set to an empty value is not unset.
    file["decoder_cfg"] = config.set ? Json(config.value) : Json();
    file["decides"] = details(info);
    file["refusal"] = textOrNull(info.refusal);
}

}  // namespace

std::string infoJson(const std::vector<FileInfo>& infos, const DecoderConfig& config) {
    Json files = Json::array();
    for (const FileInfo& info : infos) {
        Json file;
        file["file"] = info.path;
        file["container"] = textOrNull(info.contents.container);
        file["audio_streams"] = streams(info);
        file["taken_stream"] = integerOrNull(info.takenTrack);
        if (info.takenTrack >= 0) takenTrack(file, info, config);
        file["error"] = textOrNull(info.error);
        files.push_back(std::move(file));
    }
    // A file name may hold any bytes: those that are not UTF-8 become
    // U+FFFD, so that the document always parses.
    return Json{{"files", std::move(files)}}.dump(2, ' ', false, Json::error_handler_t::replace) +
           "\n";
}

}  // namespace kzdecode
