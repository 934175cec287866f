// Counts the allocations a test program makes, to show code that must not
// allocate does not, and makes them fail on demand, to show code that does
// allocate survives running out of memory.
#pragma once

long allocationCount();

// From now on the nth operator new (1 is the next one) throws std::bad_alloc,
// and with onward every one after it too.
void failAllocation(long nth, bool onward = false);
void stopFailingAllocations();
// The allocations refused since the program started.
long refusedAllocations();

// Fails allocations for its own lifetime, so that an assertion that fails
// inside the window (gtest allocates its messages) cannot leave them failing.
class FailingAllocations {
public:
    explicit FailingAllocations(long nth, bool onward = false) { failAllocation(nth, onward); }
    ~FailingAllocations() { stopFailingAllocations(); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};
