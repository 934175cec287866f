// The fast gain computer for the baseline processor (SSE2), and the choice of
// its fastest build.
#include "engine/fast_gain_computer.h"

#include "engine/fast_gain_recursion.h"

namespace dvq {
namespace {

void stereoSse2(ChannelDetector& left, ChannelDetector& right, const float* leftSamples, const float* rightSamples,
                const EngineControls& controls, double rateFactor, int frames) {
    NoGainTrace none;
    stereoGains(left, right, leftSamples, rightSamples, controls, rateFactor, frames, none, none);
}

void monoSse2(ChannelDetector& detector, const float* samples, const EngineControls& controls, double rateFactor,
              int frames) {
    NoGainTrace none;
    monoGains(detector, samples, controls, rateFactor, frames, none);
}

void traceStereoSse2(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                     const float* rightSamples, const EngineControls& controls, double rateFactor, int frames,
                     GainTrace& leftTrace, GainTrace& rightTrace) {
    stereoGains(left, right, leftSamples, rightSamples, controls, rateFactor, frames, leftTrace, rightTrace);
}

void traceMonoSse2(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                   double rateFactor, int frames, GainTrace& trace) {
    monoGains(detector, samples, controls, rateFactor, frames, trace);
}

constexpr GainKernels kSse2GainKernels{"sse2", stereoSse2, monoSse2, traceStereoSse2, traceMonoSse2};

}  // namespace

const GainKernels& sse2GainKernels() { return kSse2GainKernels; }

const GainKernels& fastestGainKernels() {
    const GainKernels* avx = avxGainKernels();
    return avx ? *avx : kSse2GainKernels;
}

void computeStereoGains(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                        const float* rightSamples, const EngineControls& controls, double rateFactor, int frames) {
    stereoSse2(left, right, leftSamples, rightSamples, controls, rateFactor, frames);
}

void computeMonoGains(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                      double rateFactor, int frames) {
    monoSse2(detector, samples, controls, rateFactor, frames);
}

void traceStereoGains(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                      const float* rightSamples, const EngineControls& controls, double rateFactor, int frames,
                      GainTrace& leftTrace, GainTrace& rightTrace) {
    traceStereoSse2(left, right, leftSamples, rightSamples, controls, rateFactor, frames, leftTrace, rightTrace);
}

void traceMonoGains(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                    double rateFactor, int frames, GainTrace& trace) {
    traceMonoSse2(detector, samples, controls, rateFactor, frames, trace);
}

}  // namespace dvq
