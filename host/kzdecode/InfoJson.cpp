// --info --json: the same facts as the text layout, as one document.

#include "Info.h"
#include "JsonWriter.h"

namespace kzdecode {

namespace {

// Lists the container's audio streams whether or not they can be decoded; with none, the array is
// still written, empty.
void streams(JsonWriter& json, const FileInfo& info) {
    json.key("audio_streams");
    json.beginArray();
    for (const kzhost::AudioTrack& track : info.contents.audioTracks) {
        json.beginObject();
        json.integer("index", track.index);
        json.string("codec", track.codec);
        json.integer("sample_rate", track.sampleRate);
        json.integer("channels", track.channels);
        json.boolean("decodable", track.decodable);
        json.endObject();
    }
    json.endArray();
}

void details(JsonWriter& json, const FileInfo& info) {
    json.key("decides");
    json.beginObject();
    for (const InfoDetail& detail : info.details) {
        if (detail.type == InfoDetail::Type::kInteger) {
            json.integer(detail.key, detail.integer);
        } else {
            // An SBR text of "hierarchical (object type 5)" has the shorter "hierarchical" for
            // JSON, while "esds" has no separate value and is written as it stands.
            json.string(detail.key, detail.jsonText.empty() ? detail.text : detail.jsonText);
        }
    }
    json.endObject();
}

void integerOrNull(JsonWriter& json, const char* key, int64_t value) {
    json.key(key);
    if (value < 0) {
        json.null();
    } else {
        json.integer(value);
    }
}

// The frames a decode writes, at the track's rate, and where the window
// comes from; null lengths where the record does not say. Without a record
// the window starts at the decoder's first audio, whose frame only a
// decode tells: the start is null then.
void presentation(JsonWriter& json, const kzhost::PresentationWindow& window) {
    json.key("presentation");
    json.beginObject();
    const bool recorded = window.source != kzhost::PresentationWindow::Source::kNone;
    json.string("source", kzhost::presentationSourceName(window.source));
    json.integer("rate", window.rate);
    integerOrNull(json, "start", recorded ? window.start : -1);
    json.boolean("starts_at_first_audio", !recorded);
    integerOrNull(json, "frames", window.length);
    integerOrNull(json, "priming", window.priming);
    integerOrNull(json, "padding", window.padding);
    json.endObject();
}

// What the decoder hands out; null, with the reason, when no decoder could
// be asked.
void output(JsonWriter& json, const DecoderOutput& output) {
    json.stringOrNull("output_unknown", output.unknownWhy);
    json.key("output");
    if (!output.known) return json.null();
    json.beginObject();
    json.integer("sample_rate", output.sampleRate);
    json.integer("channels", output.channels);
    json.key("first_frame_sample_rate");
    if (output.firstFrameSampleRate == 0) {
        json.null();
    } else {
        json.integer(output.firstFrameSampleRate);
    }
    json.stringOrNull("channels_note", output.channelsNote);
    json.endObject();
}

void takenTrack(JsonWriter& json, const FileInfo& info, const DecoderConfig& config) {
    json.integer("sample_rate", info.sampleRate);
    json.integer("channels", info.channels);
    json.key("duration_seconds");
    if (info.durationUs < 0) {
        json.null();
    } else {
        json.number(info.durationUs / 1e6);
    }
    presentation(json, info.presentation);
    json.boolean("duration_estimated", info.durationEstimated);
    json.stringOrNull("cut_short", info.cutShort);
    output(json, info.output);
    json.string("track", info.description);
    json.string("decoder", info.decoder);
    json.boolean("decoder_known", info.decoderKnown);
    json.boolean("enabled", info.decoderKnown && info.enabled);
    // Set to an empty value is not unset.
    json.key("decoder_cfg");
    if (config.set) {
        json.string(config.value);
    } else {
        json.null();
    }
    details(json, info);
    json.stringOrNull("refusal", info.refusal);
}

}  // namespace

std::string infoJson(const std::vector<FileInfo>& infos, const DecoderConfig& config) {
    JsonWriter json;
    json.beginObject();
    json.key("files");
    json.beginArray();
    for (const FileInfo& info : infos) {
        json.beginObject();
        json.string("file", info.path);
        json.stringOrNull("container", info.contents.container);
        streams(json, info);
        json.key("taken_stream");
        // Without a taken track the members takenTrack writes are absent, not null; only
        // "taken_stream" itself is null.
        if (info.takenTrack < 0) {
            json.null();
        } else {
            json.integer(info.takenTrack);
            takenTrack(json, info, config);
        }
        // Comes after the branch, so each file object has it, null when the input had no error.
        json.stringOrNull("error", info.error);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.text();
}

}  // namespace kzdecode
