#pragma once

// What the kernel benchmarks share: per-sample counters and a console
// reporter that ends with one table of medians, ours beside the others.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kzbench {

// Sets the two counters every row reports: samples per second and
// nanoseconds per sample, over `samples` counted across all iterations.
void setSampleCounters(benchmark::State& state, size_t samples);

// One line of the closing table: a label and the benchmark behind each
// column, ours first; an empty name leaves its column blank.
struct TableRow {
    std::string label;
    std::vector<std::string> benchmarks;
};

// Prints the usual console output, then the median nanoseconds per sample of
// each row's benchmarks (over --benchmark_repetitions) and ours over each of
// the others: below 1 means ours is faster. Rows whose benchmarks did not run
// are left out; rows that failed are counted so the program can fail too.
class SampleTableReporter : public benchmark::ConsoleReporter {
public:
    SampleTableReporter(std::vector<std::string> columns, std::vector<TableRow> rows);

    void ReportRuns(const std::vector<Run>& runs) override;
    void printTable() const;
    int failures() const { return mFailures; }

private:
    std::vector<std::string> mColumns;
    std::vector<TableRow> mRows;
    std::map<std::string, std::vector<double>> mNsPerSample;
    int mFailures = 0;
};

}  // namespace kzbench
