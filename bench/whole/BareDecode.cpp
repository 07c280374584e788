// The least any program can do to decode a file with these libraries on one
// thread: libavformat reads the first audio stream's packets and libavcodec
// decodes them, and the frames are dropped unconverted and unwritten. Its
// whole-process time, start-up included, is the floor that whole_process.sh
// sets beside kzdecode's and ffmpeg's.
//   bare_decode INPUT   prints the frames decoded; exits 1 if none were

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>

namespace {

struct Decode {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    long long frames = 0;

    ~Decode() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Drops every frame the codec has ready.
    void drop() {
        while (avcodec_receive_frame(codec, frame) >= 0) frames += frame->nb_samples;
    }
};

int fail(const char* input, const char* what) {
    std::fprintf(stderr, "bare_decode: %s: %s\n", input, what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_decode INPUT\n");
        return 2;
    }
    const char* input = argv[1];
    Decode decode;
    if (!decode.packet || !decode.frame) return fail(input, "out of memory");
    if (avformat_open_input(&decode.format, input, nullptr, nullptr) < 0)
        return fail(input, "cannot be opened as a media file");
    if (avformat_find_stream_info(decode.format, nullptr) < 0)
        return fail(input, "its streams cannot be read");
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(decode.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0) return fail(input, "has no audio stream libavcodec decodes");
    decode.codec = avcodec_alloc_context3(codec);
    if (!decode.codec ||
        avcodec_parameters_to_context(decode.codec, decode.format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decode.codec, codec, nullptr) < 0)
        return fail(input, "its audio codec cannot be opened");
    while (av_read_frame(decode.format, decode.packet) >= 0) {
        if (decode.packet->stream_index == stream &&
            avcodec_send_packet(decode.codec, decode.packet) >= 0)
            decode.drop();
        av_packet_unref(decode.packet);
    }
    avcodec_send_packet(decode.codec, nullptr);
    decode.drop();
    if (decode.frames == 0) return fail(input, "no audio decoded");
    std::printf("%lld\n", decode.frames);
    return 0;
}
