// The gain computer as block processing runs it: the same results, bit for
// bit, as computeChannelGain, computed faster. Two channels' recursions run
// side by side in one loop (they are independent, so the processor overlaps
// them), the switches are fixed per block, and steps whose result is known
// exactly are skipped.
#pragma once

#include "engine/engine_records.h"
#include "engine/gain_trace.h"

namespace dvq {

// Advances both detectors over their samples, left and right; the mapped
// controls are read once for the two.
void computeStereoGains(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                        const float* rightSamples, const EngineControls& controls, double rateFactor, int frames);

// One channel, as computeChannelGain.
void computeMonoGains(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                      double rateFactor, int frames);

// The same, recording every sample's intermediates.
void traceStereoGains(ChannelDetector& left, ChannelDetector& right, const float* leftSamples,
                      const float* rightSamples, const EngineControls& controls, double rateFactor, int frames,
                      GainTrace& leftTrace, GainTrace& rightTrace);
void traceMonoGains(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                    double rateFactor, int frames, GainTrace& trace);

}  // namespace dvq
