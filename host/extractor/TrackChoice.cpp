/*
 * Turns an opened container into a list of audio tracks and picks the stream to serve, or builds
 * the one-line refusal. Stated rates and channel counts are captured before probing, then combined
 * with the probed ones into the context that packagers judge. listContents records that verdict
 * per audio stream as `decodable`, and chooseTrack relies on the recorded flag without asking the
 * packagers again. Nothing is kept between calls, so the caller passes the same stated parameters
 * and contents along.
 */
#include "TrackChoice.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>

#include "TrackPackagers.h"

namespace kzhost {

// The extern declaration in the header gives this const array external linkage; without it, a
// const at namespace scope would be local to this file. Messages append the text last, so it
// carries no final punctuation.
const char kDecodedFormats[] =
    "kzdecode decodes WAV (PCM 8/16-bit, IMA and MS ADPCM), AAC, WMA 1 and 2, and WMA Pro";

namespace {

const char* codecName(const AVCodecParameters& par) {
    return par.codec_id == AV_CODEC_ID_NONE ? "unknown" : avcodec_get_name(par.codec_id);
}

std::string channelsText(int channels) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

// "0 (mp3, 44100 Hz, 2 channels), 1 (aac, 48000 Hz, 1 channel; decoded)".
std::string audioListing(const Contents& contents) {
    if (contents.audioTracks.empty()) return "it holds no audio stream";
    std::string listing = "its audio streams: ";
    for (const AudioTrack& track : contents.audioTracks) {
        if (&track != &contents.audioTracks.front()) listing += ", ";
        listing += std::to_string(track.index) + " (" + track.codec + ", " +
                   std::to_string(track.sampleRate) + " Hz, " + channelsText(track.channels) +
                   (track.decodable ? "; decoded" : "") + ")";
    }
    return listing;
}

// Matches the container's stream index, not the position in audioTracks: with video at 0 and audio
// at 1, index 1 finds audioTracks[0]. The pointer refers into `contents` and lasts only as long as
// that vector is unchanged.
const AudioTrack* findAudio(const Contents& contents, int index) {
    for (const AudioTrack& track : contents.audioTracks) {
        if (track.index == index) return &track;
    }
    return nullptr;
}

int firstDecodable(const AVFormatContext& format, const Contents& contents, const char* path,
                   std::string* error) {
    for (const AudioTrack& track : contents.audioTracks) {
        if (track.decodable) return track.index;
    }
    if (contents.audioTracks.empty()) {
        *error = std::string("no audio track in ") + path;
    } else if (contents.audioTracks.size() == 1) {
        *error = std::string(path) + " holds " +
                 trackDescription(format, *format.streams[contents.audioTracks[0].index]) +
                 ", which kzdecode does not decode; " + kDecodedFormats;
    } else {
        *error = std::string(path) + " holds no audio kzdecode decodes (" + audioListing(contents) +
                 "); " + kDecodedFormats;
    }
    return -1;
}

}  // namespace

// Must run before avformat_find_stream_info, which may overwrite the codecpar fields copied here.
std::vector<StatedParameters> statedParameters(const AVFormatContext& format) {
    std::vector<StatedParameters> stated;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVCodecParameters& par = *format.streams[i]->codecpar;
        stated.push_back({par.sample_rate, par.ch_layout.nb_channels});
    }
    return stated;
}

TrackContext trackContext(const char* path, InputStream& input, AVFormatContext* format, int index,
                          const HostOptions& options, const std::vector<StatedParameters>& stated) {
    AVStream* stream = format->streams[index];
    StatedParameters parameters = {0, 0};
    // Probing can add streams that had no entry when the parameters were captured; they keep the
    // zeros and take the probed values below. Rate and channels fall back separately: stated 0 Hz
    // and 2 channels with 44100 Hz probed gives 44100 and 2.
    if (static_cast<size_t>(index) < stated.size()) parameters = stated[index];
    if (parameters.sampleRate <= 0) parameters.sampleRate = stream->codecpar->sample_rate;
    if (parameters.channels <= 0) parameters.channels = stream->codecpar->ch_layout.nb_channels;
    return {path, input, format, stream, options, parameters.sampleRate, parameters.channels};
}

// Table order is priority when several rows accept a track. TrackExtractor::openInput uses the
// result without a null check, relying on the same context having been accepted when the contents
// were listed.
const TrackPackagerRow* packagerFor(const TrackContext& track) {
    for (size_t i = 0; i < kTrackPackagerCount; ++i) {
        if (kTrackPackagers[i].accepts(track)) return &kTrackPackagers[i];
    }
    return nullptr;
}

Contents listContents(const char* path, InputStream& input, AVFormatContext* format,
                      const HostOptions& options, const std::vector<StatedParameters>& stated) {
    Contents contents;
    contents.container = format->iformat->name;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters& par = *format->streams[i]->codecpar;
        if (par.codec_type != AVMEDIA_TYPE_AUDIO) continue;
        const int index = static_cast<int>(i);
        const TrackContext track = trackContext(path, input, format, index, options, stated);
        // Listed as probing found them, as ffprobe lists them.
        contents.audioTracks.push_back({index, codecName(par), par.sample_rate,
                                        par.ch_layout.nb_channels, packagerFor(track) != nullptr});
    }
    return contents;
}

int chooseTrack(const AVFormatContext& format, const Contents& contents, int wanted,
                const char* path, std::string* error) {
    // Comes before the range check, which would refuse kFirstDecodableTrack because it is -1.
    if (wanted == kFirstDecodableTrack) return firstDecodable(format, contents, path, error);
    const std::string stream = "stream " + std::to_string(wanted) + " of " + path;
    if (wanted < 0 || static_cast<unsigned>(wanted) >= format.nb_streams) {
        *error = "there is no " + stream + ": it has " + std::to_string(format.nb_streams) +
                 " stream" + (format.nb_streams == 1 ? "" : "s") + "; " + audioListing(contents);
        return -1;
    }
    const AudioTrack* audio = findAudio(contents, wanted);
    if (audio == nullptr) {
        // FFmpeg returns null for a media type it has no name for, hence the "data" fallback.
        const char* type = av_get_media_type_string(format.streams[wanted]->codecpar->codec_type);
        *error =
            stream + " is " + (type ? type : "data") + ", not audio; " + audioListing(contents);
        return -1;
    }
    if (!audio->decodable) {
        *error = stream + " holds " + trackDescription(format, *format.streams[wanted]) +
                 ", which kzdecode does not decode; " + audioListing(contents) + "; " +
                 kDecodedFormats;
        return -1;
    }
    return wanted;
}

std::string trackDescription(const AVFormatContext& format, const AVStream& stream) {
    const AVCodecParameters& par = *stream.codecpar;
    const int channels = par.ch_layout.nb_channels;
    char text[160];
    // snprintf cuts an overlong description to 159 characters, and the return copies it into a
    // string before the buffer goes away.
    snprintf(text, sizeof(text), "%s audio at %d Hz, %d channel%s (%s container)", codecName(par),
             par.sample_rate, channels, channels == 1 ? "" : "s", format.iformat->name);
    return text;
}

}  // namespace kzhost
