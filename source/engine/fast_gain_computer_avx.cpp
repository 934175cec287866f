// The fast gain computer compiled for AVX: the same source as the SSE2 build
// (fast_gain_recursion.h), the same operations on the same two lanes, in the
// three-operand VEX encoding. The two-lane recursion keeps many values alive
// at once; without the copies that two-operand SSE2 needs to keep them, the
// processor holds more of the next sample's work in flight.
//
// Every header is included before the target switch: their inline functions
// and templates stay baseline code (callable from here, inlined or not), and
// only what this file itself defines, all of it with internal linkage, is
// compiled for AVX.
#include <emmintrin.h>

#include <cmath>

#include "engine/engine_records.h"
#include "engine/fast_gain_computer.h"
#include "engine/gain_computer.h"
#include "engine/gain_trace.h"

#if defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#include "engine/fast_gain_recursion.h"

namespace dvq {
namespace {

void stereoAvx(ChannelDetector& left, ChannelDetector& right, const float* leftSamples, const float* rightSamples,
               const EngineControls& controls, double rateFactor, int frames) {
    NoGainTrace none;
    stereoGains(left, right, leftSamples, rightSamples, controls, rateFactor, frames, none, none);
}

void monoAvx(ChannelDetector& detector, const float* samples, const EngineControls& controls, double rateFactor,
             int frames) {
    NoGainTrace none;
    monoGains(detector, samples, controls, rateFactor, frames, none);
}

void traceStereoAvx(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                    const float* rightSamples, const EngineControls& controls, double rateFactor, int frames,
                    GainTrace& leftTrace, GainTrace& rightTrace) {
    stereoGains(left, right, leftSamples, rightSamples, controls, rateFactor, frames, leftTrace, rightTrace);
}

void traceMonoAvx(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                  double rateFactor, int frames, GainTrace& trace) {
    monoGains(detector, samples, controls, rateFactor, frames, trace);
}

constexpr GainKernels kAvxGainKernels{"avx", stereoAvx, monoAvx, traceStereoAvx, traceMonoAvx};

}  // namespace
}  // namespace dvq

#if defined(__GNUC__)
#pragma GCC pop_options
#endif

namespace dvq {

// As for the AVX2 sample kernels, the processor's report covers the system's
// side too: AVX counts only where the system saves the wide registers.
const GainKernels* avxGainKernels() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? &kAvxGainKernels : nullptr;
}

}  // namespace dvq
