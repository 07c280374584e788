/*
 * Supplies AAC test material: encoded streams, their configuration and access units, and reference
 * samples to compare a decoder with. The ffmpeg program writes streams and reference samples into
 * one scratch folder per process, while libavformat splits a file into units. A path from
 * encodeWithFfmpeg can go on to loadAacTrack and ffmpegReference. Encoded files stay until the
 * process ends; reference files are deleted once read.
 */
#include "AacStreams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace aactest {
namespace {

// A folder of this process's encoded streams, removed when the process ends.
class ScratchDir {
public:
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable
    // array. On failure mPath stays empty and the destructor removes nothing.
    ScratchDir() {
        char pattern[] = "/tmp/kz-aacengine-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            mPath = pattern;
        }
    }
    ~ScratchDir() {
        if (!mPath.empty()) {
            // The overload with an error code reports failure without throwing a filesystem error
            // out of the destructor.
            std::error_code ignored;
            std::filesystem::remove_all(mPath, ignored);
        }
    }
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

std::string scratchDir() {
    // Created on first use and shared by later calls; as a static it is destroyed at normal
    // process exit.
    static const ScratchDir dir;
    return dir.path();
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Copies the bytes, because the callers unreference the packet right afterwards.
void takePacket(const AVPacket* packet, AacTrack* track) {
    track->units.emplace_back(packet->data, packet->data + packet->size);
}

// ADTS input: the bitstream filter strips the headers and yields the
// configuration.
bool readThroughAdtsFilter(AVFormatContext* format, int stream, AacTrack* track) {
    const AVBitStreamFilter* filter = av_bsf_get_by_name("aac_adtstoasc");
    AVBSFContext* bsf = nullptr;
    if (filter == nullptr || av_bsf_alloc(filter, &bsf) < 0) {
        return false;
    }
    // The filter reads its input parameters during av_bsf_init, so they must be copied before it.
    avcodec_parameters_copy(bsf->par_in, format->streams[stream]->codecpar);
    bool ok = av_bsf_init(bsf) == 0;
    AVPacket* packet = av_packet_alloc();
    while (ok && av_read_frame(format, packet) >= 0) {
        // A successful send takes over the packet's reference and leaves it blank, so the same
        // packet can receive the output.
        if (packet->stream_index == stream && av_bsf_send_packet(bsf, packet) == 0) {
            while (av_bsf_receive_packet(bsf, packet) == 0) {
                // The filter hands the configuration out with the first packet.
                size_t configSize = 0;
                // The side data belongs to the packet, so it is copied before the unref. A
                // configuration already held is kept.
                const uint8_t* config =
                    av_packet_get_side_data(packet, AV_PKT_DATA_NEW_EXTRADATA, &configSize);
                if (config != nullptr && track->config.empty()) {
                    track->config.assign(config, config + configSize);
                }
                takePacket(packet, track);
                av_packet_unref(packet);
            }
        }
        // Needed for packets of other streams and for those the filter refused; on a blank packet
        // it does nothing.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    av_bsf_free(&bsf);
    return ok && !track->config.empty();
}

}  // namespace

// Units are appended and the track is not cleared, so pass an empty one. The first audio stream
// decides: if it is not AAC the result is false, even when a later one is.
bool loadAacTrack(const std::string& path, AacTrack* track) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    int stream = -1;
    for (unsigned i = 0; i < format->nb_streams && stream < 0; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            stream = static_cast<int>(i);
        }
    }
    bool ok = stream >= 0 && format->streams[stream]->codecpar->codec_id == AV_CODEC_ID_AAC;
    // Without extradata the configuration has to come from the ADTS headers; otherwise the
    // container supplies it and packets are taken as they are.
    if (ok && format->streams[stream]->codecpar->extradata_size == 0) {
        ok = readThroughAdtsFilter(format, stream, track);
    } else if (ok) {
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        track->config.assign(par->extradata, par->extradata + par->extradata_size);
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream) {
                takePacket(packet, track);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return ok;
}

std::string encodeWithFfmpeg(const std::string& arguments, const std::string& outputName) {
    const std::string output = scratchDir() + "/" + outputName;
    // The name alone is the cache key: the same name with other arguments returns the earlier
    // file.
    if (fileExists(output)) {
        return output;
    }
    // The shell parses this line, so the caller must quote the arguments where needed.
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " " + output;
    return std::system(command.c_str()) == 0 ? output : std::string();
}

std::vector<int16_t> ffmpegReference(const std::string& path) {
    const std::string output = scratchDir() + "/reference-" + std::to_string(getpid()) + ".pcm";
    // Edit lists belong to MP4-family files; other demuxers refuse the option.
    const bool adts = path.size() > 4 && path.compare(path.size() - 4, 4, ".aac") == 0;
    const std::string command = std::string("ffmpeg -nostdin -v error -y ") +
                                (adts ? "" : "-ignore_editlist 1 ") + "-i '" + path +
                                "' -map 0:a:0 -f s16le " + output;
    std::vector<int16_t> samples;
    if (std::system(command.c_str()) != 0) {
        return samples;
    }
    std::ifstream in(output, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // Two bytes make a sample, so an odd last byte would be dropped.
    samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // char may be signed, so each byte goes through uint8_t. Bytes 80 01 give 0x0180 = 384;
        // with a sign-extended low byte they would give -128.
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    std::remove(output.c_str());
    return samples;
}

// The manifest is what counts: a folder without it is treated as absent.
std::string corpusDir() {
    const std::string dir = KZ_CORPUS_DIR;
    return fileExists(dir + "/MANIFEST.tsv") ? dir : std::string();
}

}  // namespace aactest
