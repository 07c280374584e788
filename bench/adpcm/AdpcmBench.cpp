// Both ADPCM block decoders against libavcodec's decoders of the same
// formats, on the same blocks in the same process. Reports nanoseconds per
// sample (per channel) and, at the end, each ratio of ours to libavcodec's.
// With --benchmark_repetitions the ratio is taken between the medians of the
// repetitions; --benchmark_enable_random_interleaving spreads a shared
// machine's load over ours and libavcodec's alike.
#include <benchmark/benchmark.h>

#include "AdpcmRows.h"
#include "SampleTable.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kzbench::SampleTableReporter reporter({"ours", "lavc"}, kzbench::registerAdpcmBenchmarks(1));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return reporter.failures() == 0 ? 0 : 1;
}
