// The check that a replay is the real recursion: every unrounded double it
// computes against traceChannelGain's on the same samples, sample by sample,
// then its gains and final state, all bit for bit. A last-bit difference in
// an intermediate changes a float gain only very rarely, so the gains alone
// would pass a replay that rounds differently.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_records.h"
#include "engine/gain_trace.h"
#include "timed_recursion.h"

namespace dvq {

// The name of a slot of the trace, e.g. "U (the release's reduction term)".
const char* slotName(GainSlot slot);

// Runs computeChannelGain's trace over the samples from a reset detector, a
// stretch at a time as the replay reaches it, and compares each sample the
// replay records with the reference's: the same slots recorded, each with
// the same bits. Keeps the first difference.
class ReferenceCheck final : public ReplayRecorder {
public:
    ReferenceCheck(const float* samples, int frames, const EngineControls& controls, double rateFactor);
    void record(GainSlot slot, double value) override;
    void endSample() override;
    // After the replay: the first sample and intermediate that differed, or
    // else the first gain, or else the first state field, whose bits differ
    // from the replay's; empty when none does.
    std::string difference(const ChannelReplay& replay) const;

private:
    void traceNextStretch();

    const float* samples;
    int frames;
    const EngineControls& controls;
    double rateFactor;
    ChannelDetector detector;
    GainTrace stretch;         // the reference's samples from stretchStart on
    long stretchStart = 0;
    long sample = 0;           // the replay's sample being recorded
    GainTraceSample current;   // what the replay recorded of it so far
    std::vector<float> gains;  // the reference's, as far as traced
    std::string firstDifference;
};

struct CheckedReplay {
    ChannelReplay replay;
    std::string difference;  // empty when the replay is the recursion
};

// The replay of replayChannel, checked by a ReferenceCheck as it runs.
CheckedReplay checkedReplay(const float* samples, int frames, const EngineControls& controls, double rateFactor,
                            const InstructionLatencies& latencies);

}  // namespace dvq
