// Every conversion, widening and mix kernel of the plugin and of the codec
// stand-ins' shared PCM kernels, three ways on the same data: its public entry (the vector form
// where the target has one), its scalar form, and libswresample's nearest conversion; then the
// ADPCM block decoders against libavcodec's. Each row counts output samples.
//
// Before a kernel's rows run, its public entry and scalar form are run once
// on the row's data and must agree to the byte; a row whose kernel does not
// fails with a message and the program exits non-zero, so a run under an
// emulator is a correctness run too.
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "AdpcmRows.h"
#include "SampleTable.h"
#include "aacdec/SixChannelMix.h"
#include "pcmconvert/FloatPairsToS16.h"
#include "pcmconvert/FloatPlanesToS16.h"
#include "pcmconvert/FloatToS16.h"
#include "pcmconvert/InterleaveS16Pairs.h"
#include "wavdec/ImaInterleave.h"
#include "wavdec/PcmWiden.h"

namespace {

// A kernel's inputs, the initial contents of its output for kernels that
// work in place, and the planes libswresample reads for its equivalent.
const int kMaxPlanes = 6;

struct KernelData {
    bool prepared = false;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> planes[3];
    std::vector<float> floats[kMaxPlanes];
    const float* floatPlanes[kMaxPlanes] = {};
    std::vector<int16_t> initialOutput;
    const uint8_t* libavInput[kMaxPlanes] = {};
};

// libswresample's nearest equivalent: a conversion of `frames` frames
// between two layouts and formats at one rate.
struct LibavShape {
    uint64_t inLayout;
    AVSampleFormat inFormat;
    uint64_t outLayout;
    AVSampleFormat outFormat;
    int frames;
    // Extra options, e.g. the centre's level in a downmix; null for none.
    const char* option;
    double optionValue;
};

struct KernelCase {
    const char* name;
    // "libav" when libswresample computes the same samples, else
    // "libav_nearest_equivalent".
    const char* libavRow;
    size_t outputSamples;
    void (*prepare)(KernelData* data);
    void (*ours)(const KernelData& data, int16_t* out);
    void (*scalar)(const KernelData& data, int16_t* out);
    LibavShape libav;
};

// The WAV decoder's 8-bit stereo chunk: 2048 frames.
const size_t kWidenSamples = 2 * 2048;

void prepareWiden(KernelData* data) {
    std::mt19937 rng(15);
    data->bytes.resize(kWidenSamples);
    for (uint8_t& b : data->bytes) b = static_cast<uint8_t>(rng());
    data->libavInput[0] = data->bytes.data();
}

void widenOurs(const KernelData& data, int16_t* out) {
    android::widenU8ToS16(data.bytes.data(), out, data.bytes.size());
}

void widenScalar(const KernelData& data, int16_t* out) {
    android::widenU8ToS16Scalar(data.bytes.data(), out, data.bytes.size());
}

// One AAC frame's sample pairs. The mix works in place on the front pair,
// which sits in the output: left in its first half, right in its second.
const int32_t kMixPairs = 1024;

void prepareMix(KernelData* data) {
    std::mt19937 rng(15);
    for (std::vector<int16_t>& plane : data->planes) {
        plane.resize(kMixPairs);
        for (int16_t& s : plane) s = static_cast<int16_t>(rng());
    }
    // Planes in the order of the 3.0 layout: front left, front right, centre.
    data->initialOutput = data->planes[0];
    data->initialOutput.insert(data->initialOutput.end(), data->planes[1].begin(),
                               data->planes[1].end());
    for (int c = 0; c < 3; ++c) {
        data->libavInput[c] = reinterpret_cast<const uint8_t*>(data->planes[c].data());
    }
}

void mixOurs(const KernelData& data, int16_t* out) {
    android::sixChannelMixCentre(data.planes[2].data(), out, out + kMixPairs, kMixPairs);
}

void mixScalar(const KernelData& data, int16_t* out) {
    android::sixChannelMixCentreScalar(data.planes[2].data(), out, out + kMixPairs, kMixPairs);
}

// An IMA stereo block's frames. Channel 0 sits at the start of the output,
// where the frames go; channel 1 lies apart, as beyond the frames in the
// decoder's work area.
const int32_t kImaFrames = 2041;

void prepareImaInterleave(KernelData* data) {
    std::mt19937 rng(15);
    for (int c = 0; c < 2; ++c) {
        data->planes[c].resize(kImaFrames);
        for (int16_t& s : data->planes[c]) s = static_cast<int16_t>(rng());
        data->libavInput[c] = reinterpret_cast<const uint8_t*>(data->planes[c].data());
    }
    data->initialOutput = data->planes[0];
    data->initialOutput.resize(2 * kImaFrames);
}

void imaInterleaveOurs(const KernelData& data, int16_t* out) {
    android::imaInterleaveInPlace(out, data.planes[1].data(), kImaFrames);
}

void imaInterleaveScalar(const KernelData& data, int16_t* out) {
    android::imaInterleaveInPlaceScalar(out, data.planes[1].data(), kImaFrames);
}

// One output frame of 2048 samples per channel (an SBR-doubled AAC frame, a
// WMA pull) of decoded float samples: music-like levels around a third of
// full scale, a few samples past it.
const int32_t kFloatFrames = 2048;

void prepareFloats(KernelData* data) {
    std::mt19937 rng(7);
    std::normal_distribution<float> level(0.0f, 0.3f);
    for (int c = 0; c < kMaxPlanes; ++c) {
        data->floats[c].resize(kFloatFrames);
        for (float& s : data->floats[c]) s = level(rng);
        data->floatPlanes[c] = data->floats[c].data();
        data->libavInput[c] = reinterpret_cast<const uint8_t*>(data->floats[c].data());
    }
}

void floatToS16Ours(const KernelData& data, int16_t* out) {
    pcmFloatToS16(data.floatPlanes[0], out, kFloatFrames);
}

void floatToS16Scalar(const KernelData& data, int16_t* out) {
    pcmFloatToS16Scalar(data.floatPlanes[0], out, kFloatFrames);
}

void floatPairsOurs(const KernelData& data, int16_t* out) {
    pcmFloatPairsToS16(data.floatPlanes[0], data.floatPlanes[1], out, kFloatFrames);
}

void floatPairsScalar(const KernelData& data, int16_t* out) {
    pcmFloatPairsToS16Scalar(data.floatPlanes[0], data.floatPlanes[1], out, kFloatFrames);
}

void floatPlanesOurs(const KernelData& data, int16_t* out) {
    pcmFloatPlanesToS16(data.floatPlanes, kMaxPlanes, 0, kFloatFrames, out);
}

void floatPlanesScalar(const KernelData& data, int16_t* out) {
    pcmFloatPlanesToS16Scalar(data.floatPlanes, kMaxPlanes, 0, kFloatFrames, out);
}

// 16-bit planes of a frame, as the six-channel path hands its front pair on.
void prepareS16Pairs(KernelData* data) {
    std::mt19937 rng(15);
    for (int c = 0; c < 2; ++c) {
        data->planes[c].resize(kFloatFrames);
        for (int16_t& s : data->planes[c]) s = static_cast<int16_t>(rng());
        data->libavInput[c] = reinterpret_cast<const uint8_t*>(data->planes[c].data());
    }
}

void s16PairsOurs(const KernelData& data, int16_t* out) {
    pcmInterleaveS16Pairs(data.planes[0].data(), data.planes[1].data(), out, kFloatFrames);
}

void s16PairsScalar(const KernelData& data, int16_t* out) {
    pcmInterleaveS16PairsScalar(data.planes[0].data(), data.planes[1].data(), out, kFloatFrames);
}

// One entry per kernel. The mix's libswresample row is its nearest
// equivalent, not the same arithmetic: a 3.0 to stereo downmix of planar
// 16-bit samples with the centre at half level, normalised as it does.
const KernelCase kKernels[] = {
    {"u8_to_s16",
     "libav",
     kWidenSamples,
     prepareWiden,
     widenOurs,
     widenScalar,
     {AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_U8, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16,
      static_cast<int>(kWidenSamples / 2), nullptr, 0.0}},
    {"centre_mix",
     "libav_nearest_equivalent",
     2 * kMixPairs,
     prepareMix,
     mixOurs,
     mixScalar,
     {AV_CH_LAYOUT_SURROUND, AV_SAMPLE_FMT_S16P, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, kMixPairs,
      "center_mix_level", 0.5}},
    {"ima_interleave",
     "libav",
     2 * kImaFrames,
     prepareImaInterleave,
     imaInterleaveOurs,
     imaInterleaveScalar,
     {AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16P, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, kImaFrames,
      nullptr, 0.0}},
    {"float_to_s16",
     "libav",
     kFloatFrames,
     prepareFloats,
     floatToS16Ours,
     floatToS16Scalar,
     {AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_MONO, AV_SAMPLE_FMT_S16, kFloatFrames,
      nullptr, 0.0}},
    {"float_pairs_to_s16",
     "libav",
     2 * kFloatFrames,
     prepareFloats,
     floatPairsOurs,
     floatPairsScalar,
     {AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, kFloatFrames,
      nullptr, 0.0}},
    {"float_planes_to_s16_6ch",
     "libav",
     kMaxPlanes* kFloatFrames,
     prepareFloats,
     floatPlanesOurs,
     floatPlanesScalar,
     {AV_CH_LAYOUT_5POINT1, AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_5POINT1, AV_SAMPLE_FMT_S16,
      kFloatFrames, nullptr, 0.0}},
    {"s16_pairs_interleave",
     "libav",
     2 * kFloatFrames,
     prepareS16Pairs,
     s16PairsOurs,
     s16PairsScalar,
     {AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16P, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_S16, kFloatFrames,
      nullptr, 0.0}},
};

// A kernel's data, made once and shared by its three rows.
const KernelData& kernelData(const KernelCase& kernel) {
    static std::vector<KernelData> made(std::size(kKernels));
    KernelData& data = made[&kernel - kKernels];
    if (!data.prepared) {
        kernel.prepare(&data);
        data.prepared = true;
    }
    return data;
}

std::vector<int16_t> freshOutput(const KernelCase& kernel, const KernelData& data) {
    return data.initialOutput.empty() ? std::vector<int16_t>(kernel.outputSamples)
                                      : data.initialOutput;
}

// The first sample at which the public entry and the scalar form differ, or
// -1 when they agree.
long firstDifference(const KernelCase& kernel, const KernelData& data) {
    std::vector<int16_t> ours = freshOutput(kernel, data);
    std::vector<int16_t> scalar = ours;
    kernel.ours(data, ours.data());
    kernel.scalar(data, scalar.data());
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] != scalar[i]) return static_cast<long>(i);
    }
    return -1;
}

bool checkKernel(benchmark::State& state, const KernelCase& kernel) {
    const long at = firstDifference(kernel, kernelData(kernel));
    if (at < 0) return true;
    const std::string message = std::string(kernel.name) +
                                ": the public entry differs from the scalar form at sample " +
                                std::to_string(at);
    state.SkipWithError(message.c_str());
    return false;
}

// Ours or the scalar form. A kernel that works in place runs over its own
// output again in every iteration, which costs the same for any samples.
void runKernel(benchmark::State& state, const KernelCase* kernel, bool scalar) {
    if (!checkKernel(state, *kernel)) return;
    const KernelData& data = kernelData(*kernel);
    std::vector<int16_t> out = freshOutput(*kernel, data);
    auto run = scalar ? kernel->scalar : kernel->ours;
    size_t samples = 0;
    for (auto _ : state) {
        run(data, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        samples += kernel->outputSamples;
    }
    kzbench::setSampleCounters(state, samples);
}

void runLibav(benchmark::State& state, const KernelCase* kernel) {
    if (!checkKernel(state, *kernel)) return;
    const KernelData& data = kernelData(*kernel);
    const LibavShape& shape = kernel->libav;
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_from_mask(&inLayout, shape.inLayout);
    av_channel_layout_from_mask(&outLayout, shape.outLayout);
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &outLayout, shape.outFormat, 44100, &inLayout, shape.inFormat,
                            44100, 0, nullptr) < 0 ||
        (shape.option != nullptr &&
         av_opt_set_double(swr, shape.option, shape.optionValue, 0) < 0) ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        state.SkipWithError("libswresample cannot make the conversion");
        return;
    }
    std::vector<int16_t> out(kernel->outputSamples);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const uint8_t* inPlanes[kMaxPlanes];
    std::copy(std::begin(data.libavInput), std::end(data.libavInput), inPlanes);
    size_t samples = 0;
    for (auto _ : state) {
        const int frames = swr_convert(swr, outPlanes, shape.frames, inPlanes, shape.frames);
        benchmark::DoNotOptimize(out.data());
        samples += static_cast<size_t>(frames) * outLayout.nb_channels;
    }
    kzbench::setSampleCounters(state, samples);
    swr_free(&swr);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<kzbench::TableRow> table;
    for (const KernelCase& kernel : kKernels) {
        const std::string prefix = std::string("kernel/") + kernel.name;
        benchmark::RegisterBenchmark((prefix + "/ours").c_str(), runKernel, &kernel, false);
        benchmark::RegisterBenchmark((prefix + "/scalar").c_str(), runKernel, &kernel, true);
        const std::string libav = prefix + "/" + kernel.libavRow;
        benchmark::RegisterBenchmark(libav.c_str(), runLibav, &kernel);
        table.push_back({kernel.name, {prefix + "/ours", prefix + "/scalar", libav}});
    }
    for (const kzbench::TableRow& row : kzbench::registerAdpcmBenchmarks(2)) table.push_back(row);
    kzbench::SampleTableReporter reporter({"ours", "scalar", "libav"}, table);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return reporter.failures() == 0 ? 0 : 1;
}
