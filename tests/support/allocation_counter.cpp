// Replaces the global allocation functions of the program it is linked into.
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
std::atomic<long> refused{0};
// The count at which refusals start, 0 when none are armed.
std::atomic<long> firstRefused{0};
std::atomic<bool> refuseOnward{false};

bool refuses(long count) {
    const long first = firstRefused.load(std::memory_order_relaxed);
    if (first == 0 || count < first) return false;
    return count == first || refuseOnward.load(std::memory_order_relaxed);
}
}  // namespace

long allocationCount() { return allocations.load(std::memory_order_relaxed); }

void failAllocation(long nth, bool onward) {
    refuseOnward.store(onward, std::memory_order_relaxed);
    firstRefused.store(nth > 0 ? allocationCount() + nth : 0, std::memory_order_relaxed);
}

void stopFailingAllocations() { firstRefused.store(0, std::memory_order_relaxed); }

long refusedAllocations() { return refused.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) {
    const long count = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
    if (refuses(count)) {
        refused.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
