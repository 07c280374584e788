// The PCM kernels on one output frame of 2048 samples per channel (an
// upsampled AAC frame, a WMA pull): the entry, its scalar form, and
// libswresample converting the same layout. Rates count samples per second
// (all channels).

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "pcmconvert/FloatPairsToS16.h"
#include "pcmconvert/FloatPlanesToS16.h"
#include "pcmconvert/FloatToS16.h"
#include "pcmconvert/InterleaveS16Pairs.h"

namespace {

const int32_t kFrames = 2048;
// The planes exist for this many channels, so no benchmark may ask for more.
const int32_t kMaxChannels = 6;

// Music-like levels: mostly within full scale, a few samples clipped.
struct Planes {
    std::vector<std::vector<float>> floats;
    std::vector<std::vector<int16_t>> s16;
    std::vector<const float*> floatPointers;
    std::vector<const uint8_t*> floatBytes;
    std::vector<const uint8_t*> s16Bytes;

    // The fixed seed gives the same samples in each run of a build. With a deviation of 0.3,
    // roughly one sample in a thousand lies beyond full scale and takes the clipping path.
    Planes() : floats(kMaxChannels), s16(kMaxChannels) {
        std::mt19937 random(7);
        std::normal_distribution<float> level(0.0f, 0.3f);
        for (int32_t channel = 0; channel < kMaxChannels; ++channel) {
            for (int32_t i = 0; i < kFrames; ++i) {
                const float sample = level(random);
                floats[channel].push_back(sample);
                // The cast overflows only from a level of about 3.28, nearly eleven deviations
                // out, so these samples stay in range.
                s16[channel].push_back(static_cast<int16_t>(sample * 10000));
            }
            // Taken once the channel is full, because push_back may move the data. The outer
            // vectors have their final size from the start.
            floatPointers.push_back(floats[channel].data());
            floatBytes.push_back(reinterpret_cast<const uint8_t*>(floats[channel].data()));
            s16Bytes.push_back(reinterpret_cast<const uint8_t*>(s16[channel].data()));
        }
    }
};

// Built at the first call and shared, so the entry, the scalar form and libswresample all read the
// same samples.
const Planes& planes() {
    static const Planes kPlanes;
    return kPlanes;
}

// Total samples over all iterations, which the library divides by the elapsed time: a stereo
// iteration counts 4096.
void countSamples(benchmark::State& state, int32_t channels) {
    state.counters["samples"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames * channels, benchmark::Counter::kIsRate);
}

// A converter of the sample format only: same rate and channel layout.
SwrContext* converter(int32_t channels, AVSampleFormat from, AVSampleFormat to) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* swr = nullptr;
    // A failure in either step ends in swr_free, which also nulls the pointer, so callers need to
    // test only for null.
    if (swr_alloc_set_opts2(&swr, &layout, to, 48000, &layout, from, 48000, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
    }
    return swr;
}

void swrConvert(benchmark::State& state, int32_t channels, AVSampleFormat from,
                const std::vector<const uint8_t*>& in) {
    SwrContext* swr = converter(channels, from, AV_SAMPLE_FMT_S16);
    if (swr == nullptr) {
        state.SkipWithError("libswresample refused the conversion");
        return;
    }
    std::vector<int16_t> out(kFrames * channels);
    // The output format is packed, so a single plane takes the samples of all channels,
    // interleaved.
    uint8_t* outPlanes[] = {reinterpret_cast<uint8_t*>(out.data())};
    // swr_convert takes its input planes through a pointer to non-const.
    std::vector<const uint8_t*> inPlanes = in;
    // With equal rates there is nothing to resample, so room for kFrames frames is enough for each
    // call.
    for (auto _ : state) {
        benchmark::DoNotOptimize(swr_convert(swr, outPlanes, kFrames, inPlanes.data(), kFrames));
        benchmark::ClobberMemory();
    }
    countSamples(state, channels);
    swr_free(&swr);
}

// The kernel is a template argument, so the entry and the scalar form run in the same loop and the
// call needs no pointer loaded at run time. ClobberMemory makes the compiler treat the output as
// read, which keeps the stores.
template <void (*convert)(const float*, int16_t*, int32_t)>
void floatToS16(benchmark::State& state) {
    std::vector<int16_t> out(kFrames);
    for (auto _ : state) {
        convert(planes().floats[0].data(), out.data(), kFrames);
        benchmark::ClobberMemory();
    }
    countSamples(state, 1);
}

// Two separate planes go into one interleaved output, hence room for 4096 samples.
template <void (*convert)(const float*, const float*, int16_t*, int32_t)>
void floatPairsToS16(benchmark::State& state) {
    std::vector<int16_t> out(2 * kFrames);
    for (auto _ : state) {
        convert(planes().floats[0].data(), planes().floats[1].data(), out.data(), kFrames);
        benchmark::ClobberMemory();
    }
    countSamples(state, 2);
}

// The channel count comes from the registration's Arg and sizes the output: six channels need
// 12288 samples. It may not exceed kMaxChannels, the number of plane pointers.
template <void (*convert)(const float* const*, int32_t, uint32_t, uint32_t, int16_t*)>
void floatPlanesToS16(benchmark::State& state) {
    const int32_t channels = static_cast<int32_t>(state.range(0));
    std::vector<int16_t> out(kFrames * channels);
    for (auto _ : state) {
        convert(planes().floatPointers.data(), channels, 0, kFrames, out.data());
        benchmark::ClobberMemory();
    }
    countSamples(state, channels);
}

template <void (*interleave)(const int16_t*, const int16_t*, int16_t*, int32_t)>
void interleaveS16Pairs(benchmark::State& state) {
    std::vector<int16_t> out(2 * kFrames);
    for (auto _ : state) {
        interleave(planes().s16[0].data(), planes().s16[1].data(), out.data(), kFrames);
        benchmark::ClobberMemory();
    }
    countSamples(state, 2);
}

// For one channel packed and planar floats are laid out alike, so libswresample reads just the
// first of the six planes passed.
void swrFloatToS16(benchmark::State& state) {
    swrConvert(state, 1, AV_SAMPLE_FMT_FLT, planes().floatBytes);
}
// Reads as many planes as the argument says, so it serves as the counterpart of both the pair
// kernel and the six-channel one.
void swrFloatPlanesToS16(benchmark::State& state) {
    swrConvert(state, static_cast<int32_t>(state.range(0)), AV_SAMPLE_FMT_FLTP,
               planes().floatBytes);
}
void swrInterleaveS16Pairs(benchmark::State& state) {
    swrConvert(state, 2, AV_SAMPLE_FMT_S16P, planes().s16Bytes);
}

// The names group the forms of one kernel under a common prefix, which a filter can select. An Arg
// is appended to the reported name, as in FloatPairsToS16/swresample/2.
BENCHMARK(floatToS16<pcmFloatToS16>)->Name("FloatToS16/entry");
BENCHMARK(floatToS16<pcmFloatToS16Scalar>)->Name("FloatToS16/scalar");
BENCHMARK(swrFloatToS16)->Name("FloatToS16/swresample");
BENCHMARK(floatPairsToS16<pcmFloatPairsToS16>)->Name("FloatPairsToS16/entry");
BENCHMARK(floatPairsToS16<pcmFloatPairsToS16Scalar>)->Name("FloatPairsToS16/scalar");
BENCHMARK(swrFloatPlanesToS16)->Name("FloatPairsToS16/swresample")->Arg(2);
BENCHMARK(floatPlanesToS16<pcmFloatPlanesToS16>)->Name("FloatPlanesToS16/entry")->Arg(6);
BENCHMARK(floatPlanesToS16<pcmFloatPlanesToS16Scalar>)->Name("FloatPlanesToS16/scalar")->Arg(6);
BENCHMARK(swrFloatPlanesToS16)->Name("FloatPlanesToS16/swresample")->Arg(6);
BENCHMARK(interleaveS16Pairs<pcmInterleaveS16Pairs>)->Name("InterleaveS16Pairs/entry");
BENCHMARK(interleaveS16Pairs<pcmInterleaveS16PairsScalar>)->Name("InterleaveS16Pairs/scalar");
BENCHMARK(swrInterleaveS16Pairs)->Name("InterleaveS16Pairs/swresample");

}  // namespace

BENCHMARK_MAIN();
