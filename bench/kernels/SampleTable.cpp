/*
 * Gathers the nanoseconds per sample of each run while the benchmarks report, then prints their
 * medians and ratios in one table. A benchmark puts the figure in its counters, ReportRuns files
 * it under the run's full name, and printTable looks up each row's names in that map. The table
 * therefore has to be printed after the runs, and a row's names must match the reported ones
 * exactly, arguments included.
 */
#include "SampleTable.h"

#include <algorithm>
#include <cstdio>

namespace kzbench {

namespace {

// Takes a copy, so sorting leaves the stored runs in order. It needs at least one value; the map
// gains a name only together with its first value. For 1, 2, 3, 10 it gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

// The library divides a rate by the elapsed time: 2e9 samples in 4 s give 2 / 4 = 0.5, which
// inverted is 2 ns per sample.
void setSampleCounters(benchmark::State& state, size_t samples) {
    const double count = static_cast<double>(samples);
    state.counters["samples_per_s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
    // An inverted rate over samples counted in billions.
    state.counters["ns_per_sample"] =
        benchmark::Counter(count / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

SampleTableReporter::SampleTableReporter(std::vector<std::string> columns,
                                         std::vector<TableRow> rows)
    : mColumns(std::move(columns)), mRows(std::move(rows)) {}

void SampleTableReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) ++mFailures;
        // With repetitions the library also reports aggregates such as the mean; counting those as
        // runs would skew the median.
        if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
        auto it = run.counters.find("ns_per_sample");
        if (it != run.counters.end()) {
            mNsPerSample[run.benchmark_name()].push_back(it->second.value);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void SampleTableReporter::printTable() const {
    printf("\n%-24s", "ns per sample");
    for (const std::string& column : mColumns) printf(" %12s", column.c_str());
    for (size_t c = 1; c < mColumns.size(); ++c) {
        printf(" %14s", (mColumns[0] + "/" + mColumns[c]).c_str());
    }
    printf(" %5s\n", "runs");
    for (const TableRow& row : mRows) {
        // A column without a benchmark, or whose benchmark did not run, is 0.
        std::vector<double> values(mColumns.size(), 0.0);
        size_t runs = 0;
        for (size_t c = 0; c < row.benchmarks.size() && c < values.size(); ++c) {
            auto found = mNsPerSample.find(row.benchmarks[c]);
            if (found == mNsPerSample.end()) continue;
            values[c] = median(found->second);
            runs = std::max(runs, found->second.size());
        }
        // Without a figure in the first column there is no ratio to form, so the row goes even if
        // other columns ran.
        if (values[0] == 0.0) continue;
        printf("%-24s", row.label.c_str());
        for (double value : values) {
            if (value > 0.0) {
                printf(" %12.3f", value);
            } else {
                printf(" %12s", "-");
            }
        }
        for (size_t c = 1; c < values.size(); ++c) {
            if (values[c] > 0.0) {
                printf(" %14.2f", values[0] / values[c]);
            } else {
                printf(" %14s", "-");
            }
        }
        printf(" %5zu\n", runs);
    }
}

}  // namespace kzbench
