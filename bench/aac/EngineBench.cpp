// Decoding speed of the AAC engine against libavcodec alone on the same
// access units: 60 s streams encoded with ffmpeg when the benchmark starts
// (stereo and 5.1 AAC LC), and HE-AAC v2 from the corpus of real-world
// streams when it is present.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "aacengine/AacDecoderExternal.h"
#include "aacengine/AacEngineRelease.h"

namespace {

// Length of each synthesised stream; it goes into ffmpeg's d= option only, while the speed figure
// uses the duration read back from the file.
const int kEncodedSeconds = 60;

// Holds either a decodable stream or, in missing, the text that both benchmarks pass to
// SkipWithError, so a benchmark tests missing before it touches the units.
struct Track {
    std::vector<uint8_t> config;
    std::vector<std::vector<uint8_t>> units;
    double seconds = 0;
    // Why there are no units.
    std::string missing;
};

// The first stream's configuration and access units.
void demuxTrack(const std::string& path, Track* track) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) {
        track->missing = "cannot open " + path;
        return;
    }
    const AVCodecParameters* par = format->streams[0]->codecpar;
    track->config.assign(par->extradata, par->extradata + par->extradata_size);
    // The container's duration counts in AV_TIME_BASE units, a million to the second: 60000000
    // becomes 60.0.
    track->seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == 0) {
            // The bytes are copied because the unref below gives up the packet's data before the
            // next read.
            track->units.emplace_back(packet->data, packet->data + packet->size);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
}

// "stereo" or "5.1" at 48000 Hz, 128 kbit/s per pair.
void encodeTrack(const std::string& layout, Track* track) {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char dir[] = "/tmp/kz-aacbench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        track->missing = "no temporary folder";
        return;
    }
    const std::string path = std::string(dir) + "/stream.m4a";
    // 5.1 has six channels, three pairs at 128 kbit/s, hence 384k.
    const std::string bitrate = layout == "5.1" ? "384k" : "128k";
    // The single expression, a 440 Hz sine plus noise, serves every channel, since aevalsrc reuses
    // its last expression for the channels left over. The inner single quotes keep the filter
    // parser from splitting it.
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i "
        "\"aevalsrc='0.3*sin(2*PI*440*t)+0.1*random(0)':s=" +
        std::string("48000:c=") + layout + ":d=" + std::to_string(kEncodedSeconds) +
        "\" -c:a aac -aac_pns 0 -b:a " + bitrate + " " + path;
    if (std::system(command.c_str()) == 0) {
        demuxTrack(path, track);
    } else {
        track->missing = "ffmpeg could not encode the stream";
    }
    // The file goes first because rmdir removes only an empty folder. Both run after a failed
    // encode as well.
    std::remove(path.c_str());
    rmdir(dir);
}

// An encoded layout, or a corpus file by its path in the corpus folder.
const Track& trackFor(const std::string& name) {
    // Keeps each track, failures included, for the life of the process, so the engine and
    // libavcodec decode identical units and a layout is encoded once however often a benchmark
    // function is entered. Inserting into a std::map leaves references to its other entries valid,
    // so the returned ones stay good.
    static std::map<std::string, Track> tracks;
    auto found = tracks.find(name);
    if (found != tracks.end()) {
        return found->second;
    }
    Track& track = tracks[name];
    if (name == "stereo" || name == "5.1") {
        // The manifest's presence tells an absent corpus from a single file that cannot be opened.
        encodeTrack(name, &track);
    } else if (access((std::string(KZ_CORPUS_DIR) + "/MANIFEST.tsv").c_str(), R_OK) != 0) {
        track.missing = "corpus folder " + std::string(KZ_CORPUS_DIR) + " is absent";
    } else {
        demuxTrack(std::string(KZ_CORPUS_DIR) + "/" + name, &track);
    }
    // Catches a file that opened but gave no packets for its first stream; an earlier reason is
    // kept.
    if (track.missing.empty() && track.units.empty()) {
        track.missing = name + " holds no access units";
    }
    return track;
}

// Call after the timing loop, when the iteration count is final. kIsRate divides by the measured
// time: 10 passes over 60 s of audio in 2 s give 600 / 2 = 300 times real time.
void countRealTime(benchmark::State& state, const Track& track) {
    state.counters["realtime_x"] = benchmark::Counter(
        track.seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The engine as the decoder source drives it: one access unit per call into
// its output buffer, the six-channel entry for multichannel streams.
void engineDecode(benchmark::State& state, const std::string& name) {
    const Track& track = trackFor(name);
    if (!track.missing.empty()) {
        state.SkipWithError(track.missing.c_str());
        return;
    }
    tAacDecoderExternal ext = {};
    ext.aacPlusEnabled = true;
    ext.outputChannels = 2;
    // The caller owns the engine's memory, sized by the library itself.
    void* engine = std::malloc(PVMP4AudioDecoderGetMemRequirements());
    PVMP4AudioDecoderInitLibrary(&ext, engine);
    ext.inputBuffer = track.config.data();
    ext.inputLength = static_cast<int32_t>(track.config.size());
    // There is no return here: after SkipWithError the loop below runs no iterations, and control
    // still reaches the release and free at the end.
    if (PVMP4AudioDecoderConfig(&ext, engine) != 0) {
        state.SkipWithError("configuration refused");
    }
    // Two halves of 2048 samples: outputBuffer points at the first and outputBufferPlus at the
    // second.
    std::vector<int16_t> output(4096);
    for (auto _ : state) {
        // One iteration is a whole pass over the stream, so the engine is reset before it meets
        // the first unit again.
        PVMP4AudioDecoderResetBuffer(engine);
        for (const std::vector<uint8_t>& unit : track.units) {
            ext.inputBuffer = unit.data();
            ext.inputLength = static_cast<int32_t>(unit.size());
            // Zeroed for each call, as every unit is offered from its first byte.
            ext.inputUsedBytes = 0;
            ext.outputBuffer = output.data();
            ext.outputBufferPlus = output.data() + 2048;
            benchmark::DoNotOptimize(ext.multichannelStream
                                         ? PVMP4AudioDecodeFrameSixChannel(&ext, engine)
                                         : PVMP4AudioDecodeFrame(&ext, engine));
        }
    }
    countRealTime(state, track);
    // Has to come before the free, since it works on the engine's memory.
    kzAacEngineReleaseState(engine);
    std::free(engine);
}

// libavcodec alone: one packet per unit, frames received, nothing converted.
void codecDecode(benchmark::State& state, const std::string& name) {
    const Track& track = trackFor(name);
    if (!track.missing.empty()) {
        state.SkipWithError(track.missing.c_str());
        return;
    }
    // Chosen by name, which gives libavcodec's own AAC decoder and not another one registered for
    // the same codec id.
    const AVCodec* codec = avcodec_find_decoder_by_name("aac");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // libavcodec requires zeroed padding after the extradata, and memory from its own allocator
    // because avcodec_free_context frees it.
    context->extradata =
        static_cast<uint8_t*>(av_mallocz(track.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(track.config.begin(), track.config.end(), context->extradata);
    context->extradata_size = static_cast<int>(track.config.size());
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        // Drops what the decoder kept from the previous pass, so that each iteration starts the
        // stream afresh.
        avcodec_flush_buffers(context);
        for (const std::vector<uint8_t>& unit : track.units) {
            // The cast only satisfies AVPacket's non-const field. The packet holds no buffer
            // reference, so freeing it leaves the track's bytes alone.
            packet->data = const_cast<uint8_t*>(unit.data());
            packet->size = static_cast<int>(unit.size());
            avcodec_send_packet(context, packet);
            // Ends when the decoder wants more input; each receive releases the frame's previous
            // contents.
            while (avcodec_receive_frame(context, frame) == 0) {
                benchmark::DoNotOptimize(frame->data[0]);
            }
        }
    }
    countRealTime(state, track);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

// SBR and PS signalled explicitly, backward-compatibly: 22050 Hz mono core
// to 44100 Hz stereo.
const char kHeAacV2[] = "he-aac-v2/ct_decodercheck/File4.mp4";

// Each pair shares one track name, so its two rows compare decoders on the same cached units.
BENCHMARK_CAPTURE(engineDecode, stereo, std::string("stereo"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(codecDecode, stereo, std::string("stereo"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineDecode, fiveone, std::string("5.1"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(codecDecode, fiveone, std::string("5.1"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineDecode, heaacv2, std::string(kHeAacV2))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(codecDecode, heaacv2, std::string(kHeAacV2))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
