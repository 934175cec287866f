// The gain computer as block processing runs it: the same results, bit for
// bit, as computeChannelGain, computed faster. Two channels' recursions run
// in the two lanes of SSE2 registers where they take the same way through
// the envelope, so that one division or square root serves both, and side by
// side in one loop where they part (they are independent, so the processor
// overlaps them); the switches are fixed per block, and steps whose result is
// known exactly are skipped. It comes built twice, for the baseline SSE2 and
// for AVX (used where the processor has it), with the same bits.
#pragma once

#include "engine/engine_records.h"
#include "engine/gain_trace.h"

namespace dvq {

// Advances both detectors over their samples, left and right; the mapped
// controls are read once for the two. The SSE2 build.
void computeStereoGains(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                        const float* rightSamples, const EngineControls& controls, double rateFactor, int frames);

// One channel, as computeChannelGain. The SSE2 build.
void computeMonoGains(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                      double rateFactor, int frames);

// The same, recording every sample's intermediates.
void traceStereoGains(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                      const float* rightSamples, const EngineControls& controls, double rateFactor, int frames,
                      GainTrace& leftTrace, GainTrace& rightTrace);
void traceMonoGains(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                    double rateFactor, int frames, GainTrace& trace);

// The four functions above in one build.
struct GainKernels {
    const char* name;
    void (*stereo)(ChannelDetector& left, ChannelDetector& right, const float* leftSamples, const float* rightSamples,
                   const EngineControls& controls, double rateFactor, int frames);
    void (*mono)(ChannelDetector& detector, const float* samples, const EngineControls& controls, double rateFactor,
                 int frames);
    void (*traceStereo)(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                        const float* rightSamples, const EngineControls& controls, double rateFactor, int frames,
                        GainTrace& leftTrace, GainTrace& rightTrace);
    void (*traceMono)(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                      double rateFactor, int frames, GainTrace& trace);
};

const GainKernels& sse2GainKernels();
// Null unless the processor and the system run AVX code.
const GainKernels* avxGainKernels();
// The fastest of them here. Asks the processor: call it once, off the audio thread.
const GainKernels& fastestGainKernels();

}  // namespace dvq
