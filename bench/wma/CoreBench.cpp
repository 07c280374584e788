// Decoding speed of the WMA core against libavcodec alone on the same
// packets: 60 s of 44.1 kHz stereo WMA v2 at 128 kbit/s, encoded with ffmpeg
// when the benchmark starts.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "wmacore/audec.h"

namespace {

// Sets both the length of the encoded stream and the audio time credited to each iteration, so the
// two cannot drift apart.
const int kSeconds = 60;
const uint16_t kWmaV2 = 0x0161;
// Offset of the encoder options in version 2's codec bytes.
const int kEncodeOptOffset = 4;
// Samples per channel of one pull at 44.1 kHz, as the stream layer asks.
const uint32_t kPullSamples = 2048;

// What both benchmarks decode, kept until the process ends. They read the packets and parameters
// only after finding `missing` empty.
struct Stream {
    WMAFormat format{};
    AVCodecParameters* parameters = nullptr;
    // As the demultiplexer gives them: refcounted and padded.
    std::vector<AVPacket*> packets;
    // Why the stream cannot be used; empty when it can.
    std::string missing;
};

// Fills the core's format from the demultiplexer's parameters. The bit rate becomes bytes per
// second: 128000 / 8 = 16000.
void takeFormat(const AVCodecParameters* par, WMAFormat* format) {
    format->wFormatTag = kWmaV2;
    format->nChannels = static_cast<uint16_t>(par->ch_layout.nb_channels);
    format->nSamplesPerSec = static_cast<uint32_t>(par->sample_rate);
    format->nAvgBytesPerSec = static_cast<uint32_t>(par->bit_rate / 8);
    format->nBlockAlign = static_cast<uint16_t>(par->block_align);
    format->nValidBitsPerSample = 16;
    // Speaker bits: 4 is front centre, for mono; 3 is front left and right, used for any other
    // count.
    format->nChannelMask = format->nChannels == 1 ? 4 : 3;
    // The options are a little-endian 16-bit value at bytes 4 and 5, so at least 6 codec bytes are
    // needed; a shorter block gives 0.
    format->wEncodeOpt = par->extradata_size >= kEncodeOptOffset + 2
                             ? AV_RL16(par->extradata + kEncodeOptOffset)
                             : 0;
}

// Reads the whole file into memory, so no file access falls within the timed loops. A file that
// cannot be read leaves its reason in `missing`.
void demux(const std::string& path, Stream* stream) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) != 0 ||
        avformat_find_stream_info(input, nullptr) < 0) {
        stream->missing = "cannot read " + path;
        avformat_close_input(&input);
        return;
    }
    const AVCodecParameters* par = input->streams[0]->codecpar;
    takeFormat(par, &stream->format);
    stream->parameters = avcodec_parameters_alloc();
    // Copied because the original belongs to the input, which is closed below.
    avcodec_parameters_copy(stream->parameters, par);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == 0) {
            // The clone holds its own reference to the data, so it outlives both the unref and the
            // closing of the input.
            stream->packets.push_back(av_packet_clone(packet));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
}

// Encodes at the first call only. After it either the packets or `missing` is non-empty, so a
// failure is remembered too and not tried again.
const Stream& encodedStream() {
    static Stream stream;
    if (!stream.packets.empty() || !stream.missing.empty()) {
        return stream;
    }
    // mkdtemp writes the folder's name over the X's, so this must be a writable array.
    char dir[] = "/tmp/kz-wmabench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        stream.missing = "no temporary folder";
        return stream;
    }
    const std::string path = std::string(dir) + "/stream.wma";
    // The bar separates the two channels' expressions: tones of 440 and 660 Hz, each with some
    // noise. The peak is 0.3 + 0.1 = 0.4, well inside full scale.
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i "
        "\"aevalsrc='0.3*sin(2*PI*440*t)+0.1*random(0)|0.3*sin(2*PI*660*t)+0.1*random(1)':s="
        "44100:d=" +
        std::to_string(kSeconds) + "\" -c:a wmav2 -b:a 128k " + path;
    if (std::system(command.c_str()) == 0) {
        demux(path, &stream);
    } else {
        stream.missing = "ffmpeg could not encode the stream";
    }
    if (stream.missing.empty() && stream.packets.empty()) {
        stream.missing = "the stream holds no packets";
    }
    // The file goes first, as rmdir removes only an empty folder. Both run whether or not the
    // encoding worked.
    std::remove(path.c_str());
    rmdir(dir);
    return stream;
}

// Seconds of audio decoded per second elapsed: 10 iterations in 1.5 s give 600 / 1.5 = 400.
void countRealTime(benchmark::State& state) {
    state.counters["realtime_x"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Decodes and pulls until the core needs input or has ended.
void runCore(AudecInstance* core, AudecState* state, int16_t* pcm) {
    while (*state == kAudecStateDecode || *state == kAudecStatePCM) {
        AudecStatus status;
        if (*state == kAudecStateDecode) {
            uint32_t ready = 0;
            status = audecDecode(core, &ready, state, nullptr);
        } else {
            uint32_t count = 0;
            int64_t time = 0;
            status =
                audecGetPCM(core, kPullSamples, &count, pcm, kPullSamples, nullptr, &time, state);
            benchmark::DoNotOptimize(pcm[0]);
        }
        // The end is tested on the status, so the loop stops there whatever the state says; for
        // other results the state alone decides.
        if (status == kAudecEndOfStream) {
            return;
        }
    }
}

// The core as the stream layer drives it: a payload of several blocks goes
// block by block, each a new block; PCM is pulled a frame at a time.
void coreDecode(benchmark::State& state) {
    // Fetched before the timed loop, so encoding and demultiplexing are not measured.
    const Stream& stream = encodedStream();
    if (!stream.missing.empty()) {
        state.SkipWithError(stream.missing.c_str());
        return;
    }
    const WMAFormat& format = stream.format;
    // Asks for the stream's own rate, channels and sample depth.
    const PCMFormat pcmFormat{
        format.nSamplesPerSec, format.nChannels, format.nChannelMask, format.nValidBitsPerSample, 2,
        kPcmSampleInteger};
    const PlayerInfo player{};
    AudecState coreState = kAudecStateDone;
    AudecInstance* core = audecNew(nullptr, 0);
    if (audecInit(core, &format, &pcmFormat, &player, &coreState, nullptr) != kAudecOk) {
        state.SkipWithError("the core refused the stream");
        audecDelete(core);
        return;
    }
    // Room for one full pull in all channels, 4096 samples for stereo.
    std::vector<int16_t> pcm(kPullSamples * format.nChannels);
    const uint32_t block = format.nBlockAlign;
    for (auto _ : state) {
        // The state is kept here and passed to each call, so it is put back to input alongside the
        // reset; otherwise an iteration would begin with the state the previous one ended in.
        audecReset(core);
        coreState = kAudecStateInput;
        for (const AVPacket* packet : stream.packets) {
            const uint32_t size = static_cast<uint32_t>(packet->size);
            // A packet no larger than a block goes in whole. With a block of 1000, a packet of
            // 2500 goes in as 1000, 1000 and 500. This relies on a non-zero block align, as a step
            // of 0 would never advance.
            const uint32_t step = size > block ? block : size;
            for (uint32_t offset = 0; offset < size; offset += step) {
                audecInput(core, packet->data + offset, std::min(step, size - offset), 1, 0, 0, 0,
                           &coreState, nullptr);
                // Runs the core until it leaves the decode and PCM states, before the next block
                // is offered.
                runCore(core, &coreState, pcm.data());
            }
        }
        // An empty input with the end flag set closes the stream, and the run after it pulls what
        // the core still holds.
        audecInput(core, nullptr, 0, 0, 1, 0, 0, &coreState, nullptr);
        runCore(core, &coreState, pcm.data());
    }
    countRealTime(state);
    audecDelete(core);
}

// libavcodec alone: each packet sent, frames received, nothing converted.
void codecDecode(benchmark::State& state) {
    const Stream& stream = encodedStream();
    if (!stream.missing.empty()) {
        state.SkipWithError(stream.missing.c_str());
        return;
    }
    const AVCodec* codec = avcodec_find_decoder(stream.parameters->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream.parameters);
    avcodec_open2(context, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        // The null packet that ends an iteration leaves the codec drained, and it accepts no more
        // packets until it is flushed.
        avcodec_flush_buffers(context);
        for (const AVPacket* packet : stream.packets) {
            avcodec_send_packet(context, packet);
            // Takes all the frames that are ready, so the codec has room for the next packet.
            while (avcodec_receive_frame(context, frame) == 0) {
                benchmark::DoNotOptimize(frame->data[0]);
            }
        }
        // A null packet starts draining, which brings out the frames the codec has held back.
        avcodec_send_packet(context, nullptr);
        while (avcodec_receive_frame(context, frame) == 0) {
            benchmark::DoNotOptimize(frame->data[0]);
        }
    }
    countRealTime(state);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}

// The time shown is for one decode of the whole stream.
BENCHMARK(coreDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(codecDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
