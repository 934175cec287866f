// A 32-bit word shared between the audio thread and the host's other threads.
// Each access is one whole relaxed load or store: readers see either the old or
// the new value, never a torn one, and no access waits or locks.
#pragma once

#include <atomic>
#include <cstdint>

namespace dvq {

template <typename T>
class RelaxedWord {
    static_assert(sizeof(T) == 4, "shared words are 32 bits wide");
    static_assert(std::atomic<T>::is_always_lock_free, "shared words must be lock-free");

public:
    constexpr RelaxedWord(T initial = T{}) : word(initial) {}
    RelaxedWord(const RelaxedWord&) = delete;
    RelaxedWord& operator=(const RelaxedWord&) = delete;

    T load() const { return word.load(std::memory_order_relaxed); }
    void store(T value) { word.store(value, std::memory_order_relaxed); }

    operator T() const { return load(); }
    RelaxedWord& operator=(T value) {
        store(value);
        return *this;
    }

private:
    std::atomic<T> word;
};

using SharedFloat = RelaxedWord<float>;
using SharedInt = RelaxedWord<std::int32_t>;

}  // namespace dvq
