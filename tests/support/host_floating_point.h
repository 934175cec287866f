// A host's floating-point settings, as a test sets them around its calls
// into the effect: the rounding mode (for both the SSE and the x87 unit),
// and on x86 flush-to-zero with denormals-are-zero.
#pragma once

#include <cfenv>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define DVQ_TEST_HAS_MXCSR 1
#endif

struct HostFloatingPointMode {
    int rounding;  // FE_TONEAREST, FE_DOWNWARD, FE_UPWARD or FE_TOWARDZERO
    bool flush;    // flush-to-zero and denormals-are-zero

    std::string describe() const {
        const char* name = rounding == FE_TONEAREST ? "to nearest"
                           : rounding == FE_DOWNWARD ? "downward"
                           : rounding == FE_UPWARD   ? "upward"
                                                     : "toward zero";
        return std::string("rounding ") + name + (flush ? ", flushing" : "");
    }
};

inline std::vector<HostFloatingPointMode> allHostFloatingPointModes() {
    std::vector<HostFloatingPointMode> modes;
    for (bool flush : {false, true})
        for (int rounding : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) modes.push_back({rounding, flush});
    return modes;
}

// Sets a mode for its lifetime and puts the test's own environment back.
class HostFloatingPointScope {
public:
    explicit HostFloatingPointScope(const HostFloatingPointMode& mode) {
        std::fegetenv(&saved);
#if defined(DVQ_TEST_HAS_MXCSR)
        savedMxcsr = _mm_getcsr();
#endif
        std::fesetround(mode.rounding);
#if defined(DVQ_TEST_HAS_MXCSR)
        constexpr unsigned kFlushBits = 0x8040;  // flush-to-zero, denormals-are-zero
        _mm_setcsr(mode.flush ? (_mm_getcsr() | kFlushBits) : (_mm_getcsr() & ~kFlushBits));
#endif
        expected = controlState();
    }
    // MinGW's fesetenv leaves the flush bits as they are: MXCSR is put back
    // by itself, or the later tests would run flushing.
    ~HostFloatingPointScope() {
        std::fesetenv(&saved);
#if defined(DVQ_TEST_HAS_MXCSR)
        _mm_setcsr(savedMxcsr);
#endif
    }
    HostFloatingPointScope(const HostFloatingPointScope&) = delete;
    HostFloatingPointScope& operator=(const HostFloatingPointScope&) = delete;

    // Whether the controls are as set: the rounding mode, and on x86 all of
    // MXCSR but its status flags, which any arithmetic may raise.
    bool unchanged() const { return controlState() == expected; }

private:
    static std::pair<int, unsigned> controlState() {
#if defined(DVQ_TEST_HAS_MXCSR)
        return {std::fegetround(), _mm_getcsr() & ~0x3Fu};
#else
        return {std::fegetround(), 0u};
#endif
    }

    std::fenv_t saved;
#if defined(DVQ_TEST_HAS_MXCSR)
    unsigned savedMxcsr;
#endif
    std::pair<int, unsigned> expected;
};
