// Every conversion, widening and mix kernel of the plugin and of the codec
// stand-ins' shared PCM kernels (the table in KernelCases.cpp), three ways
// on the same data: its public entry (the vector form where the target has
// one), its scalar form, and libswresample's nearest conversion; then the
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
#include <string>
#include <vector>

#include "AdpcmRows.h"
#include "KernelCases.h"
#include "SampleTable.h"

namespace {

using kzbench::KernelCase;
using kzbench::LibavShape;
using kzbench::KernelData;
using kzbench::kernelData;
using kzbench::kKernelCount;
using kzbench::kMaxPlanes;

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
    for (size_t i = 0; i < kKernelCount; ++i) {
        const KernelCase& kernel = kzbench::kKernels[i];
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
