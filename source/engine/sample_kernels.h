// The per-sample stages of a block around the gain computer: the input copy
// with the tiny-value flush, the stereo link, and the gains applied with the
// meters. Each comes as a plain loop, an SSE2 loop and an AVX2 loop (used
// where the processor has it), all giving the same bits: the vector forms
// compute the scalar formulas below lane by lane, and their tails call them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace dvq {

constexpr std::uint32_t kTinySampleBits = 0x2F800000u;  // 2^-32, the smallest magnitude kept
constexpr double kLargestSample = 3.4028234663852886e38;  // the largest finite float
// A double whose magnitude is below this rounds to a float below 2^-32:
// 2^-32 - 2^-57 lies halfway to the float under 2^-32 and rounds up to it
// (ties go to the even significand).
constexpr double kTinyProduct = 0x1.ffffffp-33;

// Keeps subnormal and near-subnormal values out of the signal path: only
// magnitudes strictly between 0 and 2^-32 become +0.0; zeros of either sign,
// infinities and NaN pass unchanged. Judged on the bits, because a host's
// denormals-are-zero setting makes a subnormal compare equal to zero.
inline float flushTinySample(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7FFFFFFFu) - 1u < kTinySampleBits - 1u ? 0.0f : x;
}

// One output sample, gain x (sample x makeup) in double. Finite input gives
// finite output: a finite product beyond the float range is held at the
// largest float, while an infinite or NaN one passes. A nonzero product
// whose float would lie below 2^-32 becomes +0.0 before the conversion, so
// that a host's flush-to-zero setting (which turns such a float into a
// signed zero) changes nothing; an exact zero keeps its sign.
inline float outputSample(float gain, float sample, double makeup) {
    const double y = gain * (sample * makeup);
    const double magnitude = std::fabs(y);
    if (magnitude > kLargestSample && magnitude < std::numeric_limits<double>::infinity())
        return y < 0.0 ? -static_cast<float>(kLargestSample) : static_cast<float>(kLargestSample);
    if (magnitude > 0.0 && magnitude < kTinyProduct) return 0.0f;
    return static_cast<float>(y);
}

// Meters gathered over a block. A NaN changes neither: it compares false.
struct BlockMeters {
    float lowestGain = 1.0f;
    float highestPeak = 0.0f;

    void add(float gain, float y) {
        lowestGain = gain < lowestGain ? gain : lowestGain;
        const float magnitude = std::fabs(y);
        highestPeak = magnitude > highestPeak ? magnitude : highestPeak;
    }
};

// One implementation of the three stages. frames <= 0 does nothing.
struct SampleKernels {
    const char* name;
    // scratch[i] = flushTinySample(input[i]); the two must not overlap.
    void (*copyFlushed)(const float* input, float* scratch, int frames);
    // linkGainPair (stereo_link.h) on every frame.
    void (*linkGains)(float* left, float* right, int frames);
    // output[i] = outputSample(gains[i], scratch[i], makeup), each added to
    // meters; output overlaps neither input.
    void (*applyGains)(const float* gains, const float* scratch, double makeup, float* output, int frames,
                       BlockMeters& meters);
};

// Whether every sample is a zero of either sign. A silent channel's output
// is its scratch buffer itself: a positive gain times a zero times a finite,
// non-negative make-up is that zero, and it moves no peak meter.
bool allZero(const float* samples, int frames);
// The smallest of frames gains, all positive and finite; 1.0 for none.
float lowestGain(const float* gains, int frames);

const SampleKernels& plainKernels();
const SampleKernels& sse2Kernels();
// Null unless the processor and the system run AVX2 code.
const SampleKernels* avx2Kernels();
// The fastest of them here. Asks the processor: call it once, off the audio thread.
const SampleKernels& fastestKernels();

}  // namespace dvq
