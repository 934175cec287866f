// The unrounded double intermediates of the gain recursion, as a recorder
// sees them. The gain computers take a recorder as a template parameter:
// production code passes NoGainTrace, which compiles to nothing; a test
// passes GainTrace to compare two implementations value for value, since a
// last-bit difference in a double changes a float gain only very rarely.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace dvq {

// Only the values that decide the result are recorded: a slot that the
// sample's path does not use (the release terms on an attack sample, the
// transient detector on a falling sample) stays empty.
enum GainSlot : int {
    kLevel,                 // A
    kLevelChange,           // delta A, as the float it is rounded to
    kDistance,              // N = |A - envelope|
    kAttackEnvelope,        // envelope + attack step, before rounding
    kReleaseDistanceTerm,   // S
    kReleaseReductionTerm,  // U
    kHoldCube,              // h^3
    kReleaseBlend,
    kReleaseStep,
    kReleasedEnvelope,      // after its floor, before rounding
    kDecayedHold,           // h x holdDecay, before rounding
    kBoostLevel,            // G, before rounding
    kCurveProduct,          // B x envelope
    kCurveTarget,           // K
    kGateDepth,             // Z
    kGateLevel,             // Y
    kGateBase,              // a
    kGateTarget,            // T, before rounding
    kGateGain,              // the gate's new gain, before rounding
    kTarget,                // t
    kTransientLoudness,     // P
    kTransientStrength,     // Q
    kTargetRatio,           // r
    kTargetRatioMean,       // q
    kParting,               // m
    kPartingWeight,         // w, after its limits
    kTransientCandidate,    // c
    kRisenWeight,           // the transient weight's rise, before rounding
    kDecayedWeight,         // the transient weight's decay, before rounding
    kSmoothing,             // before rounding
    kNextGain,              // before its limits
    kLimitedGain,           // after its limits, before rounding
    kGainSlotCount
};

struct NoGainTrace {
    double operator()(GainSlot, double value) { return value; }
    void endSample() {}
    void repeatSample() {}
    void twoLaneSample() {}
};

struct GainTraceSample {
    std::uint64_t present = 0;  // bit per slot
    double value[kGainSlotCount] = {};
    // Computed in the two lanes of one register with the other channel's
    // sample, not by the channel's own step; not a value of the recursion.
    bool twoLane = false;
};

// Records every sample's intermediates. For a test of the test itself it can
// put one value of one sample off by one unit in the last place.
class GainTrace {
public:
    double operator()(GainSlot slot, double value) {
        if (slot == offSlot && static_cast<long>(samples.size()) == offSample)
            value = std::nextafter(value, HUGE_VAL);
        current.present |= std::uint64_t{1} << slot;
        current.value[slot] = value;
        return value;
    }
    void endSample() {
        samples.push_back(current);
        current = GainTraceSample{};
    }
    // A sample skipped because it would repeat the previous one exactly.
    void repeatSample() {
        samples.push_back(samples.empty() ? GainTraceSample{} : samples.back());
        samples.back().twoLane = false;
    }
    // The current sample is one of the two-lane path's (before endSample).
    void twoLaneSample() { current.twoLane = true; }

    std::vector<GainTraceSample> samples;
    GainSlot offSlot = kGainSlotCount;
    long offSample = -1;

private:
    GainTraceSample current;
};

}  // namespace dvq
