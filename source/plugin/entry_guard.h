// The one guard of every entry a host calls, in every format: the call runs
// under the arithmetic the output bits are defined by, and nothing thrown
// inside leaves for the host, which gets the format's refusal instead.
//
// Keeps the host's floating-point settings out of the output bits: every
// entry from the host runs under round-to-nearest without flush-to-zero or
// denormals-are-zero, the IEEE arithmetic the module's results are defined
// by. The arithmetic is SSE on every x86 target, so only those fields of
// MXCSR matter; they are touched only when the host has set one, and put
// back on the way out. (The flush settings matter only at the extremes, as
// when a target gain below the float range is rounded to float.)
//
// Runs on the audio thread: no allocation, no lock, one MXCSR read when the
// host's settings are the default, a write on the way in and out otherwise.
#pragma once

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86_FP)
#include <xmmintrin.h>
#define DVQ_HAS_MXCSR 1
#endif

class IeeeArithmeticScope {
public:
#if defined(DVQ_HAS_MXCSR)
    // Rounding control (bits 13-14; 0 is to nearest), flush-to-zero (bit 15)
    // and denormals-are-zero (bit 6).
    static constexpr unsigned kHostSettingBits = 0x6000 | 0x8000 | 0x0040;

    IeeeArithmeticScope() : hostState(_mm_getcsr()) {
        if (hostState & kHostSettingBits) _mm_setcsr(hostState & ~kHostSettingBits);
    }
    // Restores the host's register as it was, status flags included.
    ~IeeeArithmeticScope() {
        if (hostState & kHostSettingBits) _mm_setcsr(hostState);
    }

private:
    unsigned hostState;
#else
    IeeeArithmeticScope() = default;
#endif

public:
    IeeeArithmeticScope(const IeeeArithmeticScope&) = delete;
    IeeeArithmeticScope& operator=(const IeeeArithmeticScope&) = delete;
};

namespace dvq {

template <typename Result, typename Call>
Result guardedEntry(Result refusal, Call call) noexcept {
    const IeeeArithmeticScope arithmetic;
    try {
        return call();
    } catch (...) {
        return refusal;
    }
}

template <typename Call>
void guardedEntry(Call call) noexcept {
    const IeeeArithmeticScope arithmetic;
    try {
        call();
    } catch (...) {
    }
}

}  // namespace dvq
