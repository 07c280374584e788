/*
 * Makes WMA test files with the ffmpeg command, takes them apart with libavformat and measures how
 * far two decodes differ. The path from encodeWma feeds both loadWma, which yields a decoder's
 * input, and referencePcm, which yields the samples to compare with. Encoded files stay in the
 * build tree for later runs. Failures come back as an empty string, false or empty bytes.
 */
#include "WmaStreams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EndToEnd.h"

#include "EndToEnd.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace kztest {

namespace {

std::string fixtureDir() {
    const std::string dir = std::string(KZ_BUILD_DIR) + "/tests/wma_fixtures";
    mkdir(dir.c_str(), 0755);
    return dir;
}

// An empty file counts as missing, so it is encoded again.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

std::string encodeWma(const std::string& codec, int rate, int channels, int bitRate,
                      double seconds) {
    // The name is the cache key: wmav2, 44100, 2, 128000 and 3 seconds give
    // /wmav2_44100_2ch_128000_3.00s.wma. A changed signal keeps its old name, so existing files
    // must then be deleted.
    char name[160];
    snprintf(name, sizeof(name), "/%s_%d_%dch_%d_%.2fs.wma", codec.c_str(), rate, channels, bitRate,
             seconds);
    const std::string path = fixtureDir() + name;
    if (exists(path)) return path;

    // A chirp over a steady tone, different in each channel, so that every
    // band of the codec carries signal.
    const char* exprs = channels == 1 ? "0.4*sin(2*PI*440*t)+0.25*sin(2*PI*(200+900*t)*t)"
                                      : "0.4*sin(2*PI*440*t)+0.25*sin(2*PI*(200+900*t)*t)|"
                                        "0.3*sin(2*PI*660*t)+0.2*sin(2*PI*(3000-400*t)*t)";
    // Test processes run side by side: each encodes into a file of its own.
    const std::string tmp = path + "." + std::to_string(getpid()) + ".wma";
    char command[1024];
    snprintf(command, sizeof(command),
             "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
             "-i \"aevalsrc=exprs='%s':s=%d:d=%.3f\" -c:a %s -b:a %d -ac %d \"%s\"",
             exprs, rate, seconds, codec.c_str(), bitRate, channels, tmp.c_str());
    // Renaming within one directory puts the file in place in one step, so another process finds
    // either no fixture or a complete one.
    if (system(command) != 0 || rename(tmp.c_str(), path.c_str()) != 0) return "";
    return path;
}

// Packets and times are appended, so a reused stream would keep its old ones in front.
bool loadWma(const std::string& path, WmaStream* stream) {
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return false;
    bool ok = avformat_find_stream_info(ctx, nullptr) >= 0;
    const int index = ok ? av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    if (index < 0) {
        avformat_close_input(&ctx);
        return false;
    }
    const AVCodecParameters* par = ctx->streams[index]->codecpar;
    stream->sampleRate = par->sample_rate;
    stream->channels = par->ch_layout.nb_channels;
    stream->blockAlign = par->block_align;

    DecoderInfo info;
    info.tag = static_cast<uint16_t>(par->codec_tag);
    info.channels = static_cast<uint16_t>(stream->channels);
    info.rate = static_cast<uint32_t>(par->sample_rate);
    info.avgBytesPerSec = static_cast<uint32_t>(par->bit_rate / 8);
    info.blockAlign = static_cast<uint16_t>(par->block_align);
    info.bitsPerSample = static_cast<uint16_t>(par->bits_per_coded_sample);
    // Ends bytes() right after the header so that the file's own codec bytes can follow. The size
    // field at 16 and 17 then still holds the tag's usual size and is overwritten below.
    info.length = 18;
    stream->decoderInfo = info.bytes();
    stream->decoderInfo[16] = uint8_t(par->extradata_size);
    stream->decoderInfo[17] = uint8_t(par->extradata_size >> 8);
    stream->decoderInfo.insert(stream->decoderInfo.end(), par->extradata,
                               par->extradata + par->extradata_size);

    const AVRational tb = ctx->streams[index]->time_base;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(ctx, packet) >= 0) {
        if (packet->stream_index == index) {
            stream->packets.emplace_back(packet->data, packet->data + packet->size);
            // One time is pushed per packet, which keeps both vectors index for index. With a time
            // base of 1/1000, a pts of 46 becomes 46000.
            stream->timesUs.push_back(
                packet->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(packet->pts, tb, {1, 1000000}));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&ctx);
    return !stream->packets.empty();
}

Bytes referencePcm(const std::string& path) {
    std::vector<int16_t> samples;
    std::string error;
    if (!ffmpegDecode(path, {}, &samples, &error)) return {};
    Bytes pcm(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        pcm[2 * i] = uint8_t(samples[i]);
        pcm[2 * i + 1] = uint8_t(static_cast<uint16_t>(samples[i]) >> 8);
    }
    return pcm;
}

int maxSampleDifference(const Bytes& a, const Bytes& b) {
    // Only whole samples present in both count. An empty stream gives 0, the same as a perfect
    // match, so callers must check the lengths themselves.
    const size_t n = std::min(a.size(), b.size()) / 2;
    int worst = 0;
    for (size_t i = 0; i < n; ++i) {
        const int x = static_cast<int16_t>(a[2 * i] | (a[2 * i + 1] << 8));
        const int y = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
        worst = std::max(worst, std::abs(x - y));
    }
    return worst;
}

}  // namespace kztest
