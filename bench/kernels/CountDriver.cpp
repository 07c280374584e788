// Runs one kernel of the benchmark's table on its data, for counting the
// instructions it executes under an emulator (count_instructions.sh):
//   kernel_count_driver --list                  the kernels' names
//   kernel_count_driver --symbols KERNEL        the functions that count as its own
//   kernel_count_driver KERNEL ours|scalar RUNS runs it RUNS times
// A run prints the output samples one call writes, then a sum of the
// output, so that the kernel's work cannot be dropped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KernelCases.h"

namespace {

int usage(const char* program) {
    fprintf(stderr, "usage: %s --list | --symbols KERNEL | KERNEL ours|scalar RUNS\n", program);
    return 2;
}

const kzbench::KernelCase* kernelNamed(const char* program, const char* name) {
    const kzbench::KernelCase* kernel = kzbench::findKernel(name);
    if (kernel == nullptr) fprintf(stderr, "%s: unknown kernel %s\n", program, name);
    return kernel;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        for (size_t i = 0; i < kzbench::kKernelCount; ++i)
            printf("%s\n", kzbench::kKernels[i].name);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "--symbols") == 0) {
        const kzbench::KernelCase* kernel = kernelNamed(argv[0], argv[2]);
        if (kernel == nullptr) return 2;
        printf("%s\n", kernel->symbols);
        return 0;
    }
    if (argc != 4) return usage(argv[0]);
    const kzbench::KernelCase* kernel = kernelNamed(argv[0], argv[1]);
    if (kernel == nullptr) return 2;
    const bool scalar = strcmp(argv[2], "scalar") == 0;
    const long runs = strtol(argv[3], nullptr, 10);
    const kzbench::KernelData& data = kzbench::kernelData(*kernel);
    std::vector<int16_t> out = kzbench::freshOutput(*kernel, data);
    for (long run = 0; run < runs; ++run)
        (scalar ? kernel->scalar : kernel->ours)(data, out.data());
    long sum = 0;
    for (int16_t sample : out) sum += sample;
    printf("%zu\n%ld\n", kernel->outputSamples, sum);
    return 0;
}
