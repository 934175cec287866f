// One channel's gain computer: advances a detector over a block of samples
// and writes one gain factor (0, 1] per sample into its gainVector.
#pragma once

#include "engine/engine_records.h"
#include "engine/gain_trace.h"

namespace dvq {

// 2^-32: distances, weights and levels at or below it count as none.
constexpr double kGainTiny = 2.3283064365386963e-10;
// The detector's level is held below this (some 600 dB above full scale), so
// that no state field overflows a float however loud the input is.
constexpr double kMaxDetectorLevel = 1e30;

// The block's coefficients, derived from the mapped controls and the rate
// factor once per call.
struct GainComputerSettings {
    GainComputerSettings(const EngineControls& controls, double rateFactor);

    double drive;
    bool limit, boost, gate;
    float attackRate, releaseRate, holdDecay, gateClose, gateOpen, transientRise, transientDecay, smoothingFloor;
    double gateDepth;  // the gate's quiet-signal depth, (d - 1) / (d + 99) in effect
};

// Reads the mapped controls once, then processes frames samples (none when
// frames <= 0). Calls for one detector must follow the order of the audio.
void computeChannelGain(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                        double rateFactor, int frames);

// The same, recording every sample's intermediates.
void traceChannelGain(ChannelDetector& detector, const float* samples, const EngineControls& controls,
                      double rateFactor, int frames, GainTrace& trace);

// Puts a detector into its state after a reset; its gainVector is untouched.
void resetDetector(ChannelDetector& detector);

}  // namespace dvq
