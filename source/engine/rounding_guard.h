// Keeps the host's rounding mode out of the output bits: every entry from
// the host runs under round-to-nearest, as the module's arithmetic was
// written for. Only the SSE rounding-control field matters (the arithmetic
// is SSE on every x86 target; flush-to-zero and denormals-are-zero do not
// change the engine's results, and they are the host's choice), so only
// that field is touched, and only when the host has set it.
//
// Runs on the audio thread: no allocation, no lock, one MXCSR read when the
// host rounds to nearest, a write on the way in and out when it does not.
#pragma once

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86_FP)
#include <xmmintrin.h>
#define DVQ_HAS_MXCSR 1
#endif

class RoundToNearestScope {
public:
#if defined(DVQ_HAS_MXCSR)
    static constexpr unsigned kRoundingControlBits = 0x6000;  // MXCSR bits 13-14; 0 is to nearest

    RoundToNearestScope() : hostState(_mm_getcsr()) {
        if (hostState & kRoundingControlBits) _mm_setcsr(hostState & ~kRoundingControlBits);
    }
    // Restores the host's register as it was, status flags included.
    ~RoundToNearestScope() {
        if (hostState & kRoundingControlBits) _mm_setcsr(hostState);
    }

private:
    unsigned hostState;
#else
    RoundToNearestScope() = default;
#endif

public:
    RoundToNearestScope(const RoundToNearestScope&) = delete;
    RoundToNearestScope& operator=(const RoundToNearestScope&) = delete;
};
