/*
 * Replaces the C and C++ allocation entry points with versions that add to a tally while a flag is
 * on, then pass the work to glibc's internal __libc_ functions. startCountingAllocations zeroes
 * the tally and raises the flag; stopCountingAllocations lowers it and returns the total. Flag and
 * tally are process-wide atomics, so allocations from different threads land in one number.
 * Releases are not counted.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* ptr);
}

namespace {
std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gCount{0};

inline void note() {
    if (gCounting.load(std::memory_order_relaxed)) gCount.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Interposed over the C library's allocator for the whole process.
extern "C" void* malloc(size_t size) {
    note();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    note();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* ptr, size_t size) {
    // Counts one per call, even when the block is resized in place.
    note();
    return __libc_realloc(ptr, size);
}
extern "C" void free(void* ptr) { __libc_free(ptr); }
extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
    note();
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
extern "C" void* aligned_alloc(size_t alignment, size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

void* operator new(size_t size) {
    note();
    // A size of zero becomes one, since operator new must not return null while malloc(0) may.
    // Calling __libc_malloc rather than malloc keeps one new from counting twice.
    void* p = __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    note();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

namespace kztest {

void startCountingAllocations() {
    // Zeroed before the flag goes up, so the reset cannot wipe allocations of the new run.
    gCount.store(0);
    gCounting.store(true);
}

uint64_t stopCountingAllocations() {
    gCounting.store(false);
    return gCount.load();
}

}  // namespace kztest
