// --info --json: the same facts as the text layout, as one document.

#include "Info.h"
#include "JsonWriter.h"

namespace kzdecode {

namespace {

void textOrNull(JsonWriter& json, const char* key, const std::string& text) {
    json.key(key);
    if (text.empty()) {
        json.null();
    } else {
        json.string(text);
    }
}

void streams(JsonWriter& json, const FileInfo& info) {
    json.key("audio_streams");
    json.beginArray();
    for (const kzhost::AudioTrack& track : info.contents.audioTracks) {
        json.beginObject();
        json.key("index");
        json.integer(track.index);
        json.key("codec");
        json.string(track.codec);
        json.key("sample_rate");
        json.integer(track.sampleRate);
        json.key("channels");
        json.integer(track.channels);
        json.key("decodable");
        json.boolean(track.decodable);
        json.endObject();
    }
    json.endArray();
}

void details(JsonWriter& json, const FileInfo& info) {
    json.key("decides");
    json.beginObject();
    for (const InfoDetail& detail : info.details) {
        json.key(detail.key);
        switch (detail.type) {
            case InfoDetail::Type::kInteger:
                json.integer(detail.integer);
                break;
            case InfoDetail::Type::kText:
                json.string(detail.jsonText.empty() ? detail.text : detail.jsonText);
                break;
        }
    }
    json.endObject();
}

void takenTrack(JsonWriter& json, const FileInfo& info, const DecoderConfig& config) {
    json.key("sample_rate");
    json.integer(info.sampleRate);
    json.key("channels");
    json.integer(info.channels);
    json.key("duration_seconds");
    if (info.durationUs < 0) {
        json.null();
    } else {
        json.number(info.durationUs / 1e6);
    }
    json.key("track");
    json.string(info.description);
    json.key("decoder");
    json.string(info.decoder);
    json.key("decoder_known");
    json.boolean(info.decoderKnown);
    json.key("enabled");
    json.boolean(info.decoderKnown && info.enabled);
    json.key("decoder_cfg");
    if (config.set) {
        json.string(config.value);
    } else {
        json.null();
    }
    details(json, info);
    textOrNull(json, "refusal", info.refusal);
}

}  // namespace

std::string infoJson(const std::vector<FileInfo>& infos, const DecoderConfig& config) {
    JsonWriter json;
    json.beginObject();
    json.key("files");
    json.beginArray();
    for (const FileInfo& info : infos) {
        json.beginObject();
        json.key("file");
        json.string(info.path);
        textOrNull(json, "container", info.contents.container);
        streams(json, info);
        json.key("taken_stream");
        if (info.takenTrack < 0) {
            json.null();
        } else {
            json.integer(info.takenTrack);
            takenTrack(json, info, config);
        }
        textOrNull(json, "error", info.error);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.text();
}

}  // namespace kzdecode
