// Both ADPCM block decoders against libavcodec's decoders of the same
// formats, on the same blocks in the same process: ten seconds of pink noise
// per stream, in samples of every channel.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AdpcmRows.h"
#include "SampleTable.h"
#include "wavdec/ImaAdpcm.h"
#include "wavdec/MsAdpcm.h"

namespace {

using namespace android;

// Ten seconds of pink noise in ADPCM, split into its blocks.
struct Stream {
    int channels = 0;
    // Bytes in one block, all channels together. It stays 0 until a fmt chunk has been read.
    int blockAlign = 0;
    // Per channel. An MS mono block of 1024 bytes has a 7-byte header holding two samples, then
    // two samples per byte: 2 + 1017 * 2 = 2036.
    int samplesPerBlock = 0;
    std::vector<uint8_t> payload;
    // Zero also marks a stream that could not be made, which is what stream() tests.
    size_t blocks() const { return blockAlign > 0 ? payload.size() / blockAlign : 0; }
};

uint32_t le32(const uint8_t* p) {
    // Only the top byte needs the cast: shifted by 24, a value of 0x80 or more would not fit a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads the counts and the whole blocks of a WAV file made by `command`,
// which writes it to `path`.
Stream readEncoded(const std::string& command, const std::string& path) {
    Stream s;
    // The default Stream has blockAlign 0, so it reports no blocks and its benchmarks are skipped.
    if (system(command.c_str()) != 0) return s;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    remove(path.c_str());
    // Chunks start after the 12 bytes of RIFF, size and WAVE. The condition keeps the 8-byte chunk
    // header inside the file.
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = le32(&file[at + 4]);
        if (memcmp(&file[at], "fmt ", 4) == 0) {
            // Offsets count from the chunk's id, so each is the field's place in the fmt body plus
            // 8: block align at 12 is read at 20. The low byte is enough for one or two channels.
            s.channels = file[at + 10];
            s.blockAlign = file[at + 20] | (file[at + 21] << 8);
            s.samplesPerBlock = file[at + 26] | (file[at + 27] << 8);
        } else if (memcmp(&file[at], "data", 4) == 0) {
            // Relies on fmt coming before data, as WAV requires, since it divides by blockAlign. A
            // trailing partial block is dropped: 5000 bytes in blocks of 2048 keep 4096.
            const size_t whole = size / s.blockAlign * s.blockAlign;
            s.payload.assign(file.begin() + at + 8, file.begin() + at + 8 + whole);
            break;
        }
        // Chunks are padded to an even length: a 5-byte body advances 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return s;
}

const char kNoise[] = "-f lavfi -i anoisesrc=d=10:r=44100:c=pink:a=0.5";

// The callers put codec or tool and channel count into the name, so the streams' files do not
// overwrite one another.
std::string scratchPath(const std::string& what) { return "/tmp/kz-adpcm-bench-" + what + ".wav"; }

// ffmpeg's encoders; its MS ADPCM encoder uses coefficient pair 0 only.
Stream ffmpegEncoded(const char* codec, int channels, int blockAlign) {
    const std::string path = scratchPath(std::string(codec) + "-" + std::to_string(channels));
    return readEncoded(std::string("ffmpeg -nostdin -v error -y ") + kNoise + " -ac " +
                           std::to_string(channels) + " -c:a " + codec + " -block_size " +
                           std::to_string(blockAlign) + " " + path,
                       path);
}

// sox's MS ADPCM encoder chooses the coefficient pair block by block, as
// real files' encoders do (on this noise mostly pairs 3 and 4); its blocks
// are 1024 bytes mono and 2048 stereo at this rate.
Stream soxEncodedMs(int channels) {
    const std::string pcm = scratchPath("pcm-" + std::to_string(channels));
    const std::string path = scratchPath("sox-ms-" + std::to_string(channels));
    // The && makes the exit status cover both tools: if ffmpeg fails, sox does not run and
    // readEncoded returns an empty stream.
    const Stream s = readEncoded(std::string("ffmpeg -nostdin -v error -y ") + kNoise + " -ac " +
                                     std::to_string(channels) + " -c:a pcm_s16le " + pcm +
                                     " && sox " + pcm + " -e ms-adpcm " + path,
                                 path);
    // readEncoded removes only the file at `path`, and only after a successful command; the
    // intermediate PCM file is removed here either way.
    remove(pcm.c_str());
    return s;
}

const Stream& encodedStream(int which) {
    // All six are made on the first call, before any timed loop, and kept for the process, so both
    // decoders get identical bytes. The order is the index used in kRows, and `which` must be 0 to
    // 5.
    static const Stream streams[] = {
        ffmpegEncoded("adpcm_ima_wav", 1, 1024),
        ffmpegEncoded("adpcm_ima_wav", 2, 2048),
        ffmpegEncoded("adpcm_ms", 1, 1024),
        ffmpegEncoded("adpcm_ms", 2, 2048),
        soxEncodedMs(1),
        soxEncodedMs(2),
    };
    return streams[which];
}

// The stream a benchmark decodes, or null (the benchmark skipped) when the
// encoder that makes it failed.
const Stream* stream(benchmark::State& state) {
    const Stream& s = encodedStream(static_cast<int>(state.range(0)));
    if (s.blocks() == 0) {
        state.SkipWithError("the stream could not be made: are ffmpeg and sox installed?");
        return nullptr;
    }
    return &s;
}

void BM_OursIma(benchmark::State& state) {
    const Stream* found = stream(state);
    if (found == nullptr) return;
    const Stream& s = *found;
    tPCM* pcm = new tPCM();
    pcm->channels = s.channels;
    pcm->numChannels = static_cast<uint8_t>(s.channels);
    pcm->bitsPerSample = 4;
    pcm->blockAlign = static_cast<uint16_t>(s.blockAlign);
    size_t samples = 0;
    for (auto _ : state) {
        for (size_t b = 0; b < s.blocks(); ++b) {
            const char* block = reinterpret_cast<const char*>(&s.payload[b * s.blockAlign]);
            // The decoder's result is taken as samples per channel and scaled to samples of every
            // channel: 2041 from a stereo block counts as 4082.
            samples += OMX_IMAADPCM_DEC(block, s.blockAlign, pcm) * s.channels;
        }
        benchmark::DoNotOptimize(pcm->area[0]);
    }
    kzbench::setSampleCounters(state, samples);
    delete pcm;
}

void BM_OursMs(benchmark::State& state) {
    const Stream* found = stream(state);
    if (found == nullptr) return;
    const Stream& s = *found;
    tPCM pcm{};
    pcm.channels = s.channels;
    pcm.numChannels = static_cast<uint8_t>(s.channels);
    pcm.blockAlign = static_cast<uint16_t>(s.blockAlign);
    pcm.samplesPerBlock = static_cast<uint16_t>(s.samplesPerBlock);
    pcm.dataLength = 0x7fffffff;
    MSADPCM_PRIVATE ms{};
    // Takes the stream's shape from `pcm`, so the fields above must be set first.
    omx_msadpcm_dec_init(&pcm, &ms);
    size_t samples = 0;
    for (auto _ : state) {
        for (size_t b = 0; b < s.blocks(); ++b) {
            // The decoder copies each block into the state, as here.
            memcpy(ms.block, &s.payload[b * s.blockAlign], s.blockAlign);
            omx_msadpcm_decode_block(&ms);
            // Counted from the file header's figure, not from the decoder's result: 2036 per
            // channel in a stereo block of 2048 bytes adds 4072.
            samples += static_cast<size_t>(s.samplesPerBlock) * s.channels;
        }
        // Puts the state back before the next pass over the stream. It lies inside the timed loop,
        // but runs once per pass, not once per block.
        omx_msadpcm_reset(&pcm, &ms);
        benchmark::DoNotOptimize(ms.samples[0]);
    }
    kzbench::setSampleCounters(state, samples);
    omx_msadpcm_dec_deinit(&ms);
}

// libavcodec decodes each block as one packet, as a player feeds it.
void BM_Libavcodec(benchmark::State& state, AVCodecID id) {
    const Stream* found = stream(state);
    if (found == nullptr) return;
    const Stream& s = *found;
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // With no demuxer in front of the decoder, the stream parameters it would supply are set by
    // hand, before avcodec_open2 reads them.
    av_channel_layout_default(&ctx->ch_layout, s.channels);
    ctx->sample_rate = 44100;
    ctx->block_align = s.blockAlign;
    ctx->bits_per_coded_sample = 4;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        state.SkipWithError("libavcodec cannot open the decoder");
        return;
    }
    // Built before timing starts. av_new_packet gives reference-counted, padded buffers, so
    // sending one takes a reference instead of copying the block.
    std::vector<AVPacket*> packets;
    for (size_t b = 0; b < s.blocks(); ++b) {
        AVPacket* p = av_packet_alloc();
        av_new_packet(p, s.blockAlign);
        memcpy(p->data, &s.payload[b * s.blockAlign], s.blockAlign);
        packets.push_back(p);
    }
    AVFrame* frame = av_frame_alloc();
    size_t samples = 0;
    for (auto _ : state) {
        // The same packets are sent again in every iteration with no flush between passes: each
        // ADPCM block opens with its own predictor state, so decoding can restart at any block.
        for (AVPacket* p : packets) {
            avcodec_send_packet(ctx, p);
            // Draining until no frame is left lets the decoder accept the next packet.
            while (avcodec_receive_frame(ctx, frame) == 0) {
                samples += static_cast<size_t>(frame->nb_samples) * s.channels;
                av_frame_unref(frame);
            }
        }
    }
    kzbench::setSampleCounters(state, samples);
    av_frame_free(&frame);
    for (AVPacket* p : packets) av_packet_free(&p);
    avcodec_free_context(&ctx);
}

// These wrappers bind the codec id, giving functions of the plain signature that AdpcmRow's
// pointers need.
void BM_LibavcodecIma(benchmark::State& state) { BM_Libavcodec(state, AV_CODEC_ID_ADPCM_IMA_WAV); }
void BM_LibavcodecMs(benchmark::State& state) { BM_Libavcodec(state, AV_CODEC_ID_ADPCM_MS); }

// Stream indexes: 0 IMA mono 1024, 1 IMA stereo 2048, 2 MS mono 1024, 3 MS stereo 2048
// (ffmpeg's encoders), 4 MS mono 1024, 5 MS stereo 2048 (sox's encoder).
struct AdpcmRow {
    const char* label;
    // Index into encodedStream, passed to the benchmark as its argument.
    int stream;
    void (*ours)(benchmark::State&);
    void (*libavcodec)(benchmark::State&);
    const char* oursName;
    const char* libavcodecName;
};

// Index and functions must agree: 0 and 1 are IMA streams, 2 to 5 are MS.
const AdpcmRow kRows[] = {
    {"IMA mono 1024", 0, BM_OursIma, BM_LibavcodecIma, "BM_OursIma", "BM_LibavcodecIma"},
    {"IMA stereo 2048", 1, BM_OursIma, BM_LibavcodecIma, "BM_OursIma", "BM_LibavcodecIma"},
    {"MS mono 1024", 2, BM_OursMs, BM_LibavcodecMs, "BM_OursMs", "BM_LibavcodecMs"},
    {"MS stereo 2048", 3, BM_OursMs, BM_LibavcodecMs, "BM_OursMs", "BM_LibavcodecMs"},
    {"MS mono sox", 4, BM_OursMs, BM_LibavcodecMs, "BM_OursMs", "BM_LibavcodecMs"},
    {"MS stereo sox", 5, BM_OursMs, BM_LibavcodecMs, "BM_OursMs", "BM_LibavcodecMs"},
};

// Must match the name Google Benchmark gives a run with one argument, such as BM_OursIma/0,
// because the table refers to results by that name.
std::string rowName(const char* benchmark, int stream) {
    return std::string(benchmark) + "/" + std::to_string(stream);
}

}  // namespace

namespace kzbench {

std::vector<TableRow> registerAdpcmBenchmarks(size_t libavcodecColumn) {
    std::vector<TableRow> table;
    for (const AdpcmRow& row : kRows) {
        // One name is registered several times with different arguments; the argument suffix keeps
        // the runs apart.
        benchmark::RegisterBenchmark(row.oursName, row.ours)->Arg(row.stream);
        benchmark::RegisterBenchmark(row.libavcodecName, row.libavcodec)->Arg(row.stream);
        // Columns between the first and last stay empty: a libavcodecColumn of 2 gives ours, an
        // empty name and libavcodec's. It must be at least 1, or both names would land in the same
        // cell.
        TableRow line{row.label, std::vector<std::string>(libavcodecColumn + 1)};
        line.benchmarks.front() = rowName(row.oursName, row.stream);
        line.benchmarks.back() = rowName(row.libavcodecName, row.stream);
        table.push_back(line);
    }
    return table;
}

}  // namespace kzbench
