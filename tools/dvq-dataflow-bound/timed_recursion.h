// The gain recursion of computeChannelGain replayed with timed values: the
// same arithmetic on the same signal, each sample doing only what its taken
// path needs, so that the last state's ready time is the length of the
// channel's dependency chain. Every unrounded double it computes goes to a
// recorder in the slots of the engine's trace, which proves it the same.
#pragma once

#include <vector>

#include "engine/engine_records.h"
#include "engine/gain_trace.h"
#include "instruction_latency.h"

namespace dvq {

// The state a detector carries from sample to sample, as floats.
struct DetectorFields {
    float gateGain, transientWeight, prevLevel, smoothing, gain, holdWeight, envelope;
};

// What the envelope did on a sample, crossed with whether the level fell.
enum EnvelopeStep : int { kEnvelopeStill = 0, kEnvelopeAttack, kEnvelopeRelease, kEnvelopeSteps };

// How a channel's samples went through the recursion; explains its chain.
struct SampleMix {
    long samples = 0;
    long falling = 0;             // the level fell: no transient detector
    long releaseAtUnitGain = 0;   // release with gain 1: no divisions for U
    long releaseWithoutHold = 0;  // release with hold weight 0
    long aboveThreshold = 0;      // boost level times envelope above 1: K = 1 / BE
    long unitTarget = 0;          // V = 1: no square root
    long transientUnitGain = 0;   // rising sample with gain 1: r = tf, no division
    long transientSteep = 0;      // rising sample with q > 1: m = 1 - 1 / q
    long transientRise = 0;       // the transient weight rose towards c
    long targetTaken = 0;         // target at or above the gain: the new gain without the smoothing
    // Samples and chain growth (ns) by envelope step, [falling][step].
    long pathSamples[2][kEnvelopeSteps] = {};
    double pathChain[2][kEnvelopeSteps] = {};
};

struct ChannelReplay {
    std::vector<float> gains;  // one per sample, as computeChannelGain writes them
    DetectorFields final{};    // the state after the last sample
    double chain = 0.0;        // ns: the ready time of the latest state field
    SampleMix mix;
};

// Receives the replay's intermediates as traceChannelGain records its own:
// each value a sample's path decides, in its slot, then the end of the sample.
// A value the replay takes from a shortcut instead of computing it (U = 1 at
// gain 1, the smoothing's floor on a falling sample) is recorded as the value
// the shortcut claims; a value off the chain that the replay skips (the
// smoothed gain when the target is taken) is computed for the recorder alone.
class ReplayRecorder {
public:
    virtual ~ReplayRecorder() = default;
    virtual void record(GainSlot slot, double value) = 0;
    virtual void endSample() = 0;
};

// Replays frames samples from a detector's reset state, with the switches
// and coefficients computeChannelGain derives from controls and rateFactor.
ChannelReplay replayChannel(const float* samples, int frames, const EngineControls& controls, double rateFactor,
                            const InstructionLatencies& latencies, ReplayRecorder& recorder);

}  // namespace dvq
