#pragma once

#include <cstdint>

namespace kztest {

// Counts heap allocations (operator new and malloc family) made by any code
// in the process while counting is on. Linked only into non-sanitized test
// binaries, since sanitizers replace the allocator themselves.
void startCountingAllocations();
uint64_t stopCountingAllocations();

}  // namespace kztest
