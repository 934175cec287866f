// The replay of dvq-dataflow-bound: the same intermediates as
// computeChannelGain on every path, the chain lengths its timing rules give
// on short signals worked out by hand, and the check that names where a
// replay differs.
#include "timed_recursion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/gain_computer.h"
#include "model_check.h"
#include "test_signals.h"

namespace {

using dvq::ChannelReplay;
using dvq::EngineControls;
using dvq::InstructionLatencies;

struct Switches {
    float drive;
    bool limit, boost, gate;
};

void setControls(EngineControls& controls, const Switches& s) {
    controls.drive = s.drive;
    controls.limitSwitch = s.limit ? 1.0f : 0.0f;
    controls.boostSwitch = s.boost ? 1.0f : 0.0f;
    controls.gateSwitch = s.gate ? 1.0f : 0.0f;
}

// Programme with a long silence (the hold weight decays to 0 and the
// envelope to its floor), NaN, infinity, -0, tiny and huge samples.
std::vector<float> everyPathSignal() {
    std::vector<float> signal = programmeSignal(60000, 5, 2.0f);
    for (std::size_t i = 20000; i < 45000; ++i) signal[i] = 0.0f;
    signal[50000] = std::numeric_limits<float>::quiet_NaN();
    signal[50001] = std::numeric_limits<float>::infinity();
    signal[50002] = -0.0f;
    signal[50003] = 1e-20f;
    signal[50004] = 3e38f;
    signal[50005] = -3e38f;
    return signal;
}

InstructionLatencies someLatencies() {
    InstructionLatencies l;
    l.add = 0.5;
    l.mul = 0.8;
    l.div = 3.5;
    l.sqrt = 5.5;
    l.minMax = 0.5;
    l.abs = 0.5;
    l.floatRoundTrip = 1.6;
    l.cycle = 0.27;
    return l;
}

TEST(TimedRecursion, GivesTheReferenceBitsOnEveryPathAndSwitchCombination) {
    const std::vector<float> signal = everyPathSignal();
    const int frames = static_cast<int>(signal.size());
    for (const float drive : {1.0f, 3.646f, 15.04f, 616.0f}) {
        for (int key = 0; key < 8; ++key) {
            const Switches s{drive, (key & 4) != 0, (key & 2) != 0, (key & 1) != 0};
            EngineControls controls;
            setControls(controls, s);
            for (const double rateFactor : {1.0, 44100.0 / 96000.0}) {
                const dvq::CheckedReplay checked =
                    dvq::checkedReplay(signal.data(), frames, controls, rateFactor, someLatencies());
                EXPECT_EQ(checked.difference, "")
                    << "drive " << drive << ", switches " << key << ", rate factor " << rateFactor;
                EXPECT_GT(checked.replay.chain, 0.0);
            }
        }
    }
}

TEST(TimedRecursion, CountsEveryPathOfTheMix) {
    const std::vector<float> signal = everyPathSignal();
    EngineControls controls;
    setControls(controls, {3.646f, false, false, false});  // without the gate, whose target is seldom 1
    const dvq::CheckedReplay checked =
        dvq::checkedReplay(signal.data(), static_cast<int>(signal.size()), controls, 1.0, someLatencies());
    ASSERT_EQ(checked.difference, "");
    const ChannelReplay& replay = checked.replay;
    const dvq::SampleMix& mix = replay.mix;
    EXPECT_EQ(mix.samples, static_cast<long>(signal.size()));
    long byPath = 0;
    double chainByPath = 0.0;
    for (int falling = 0; falling < 2; ++falling) {
        for (int step = 0; step < dvq::kEnvelopeSteps; ++step) {
            byPath += mix.pathSamples[falling][step];
            chainByPath += mix.pathChain[falling][step];
        }
    }
    EXPECT_EQ(byPath, mix.samples);
    EXPECT_NEAR(chainByPath, replay.chain, 1e-6 * replay.chain);  // the growth adds up to the chain
    for (const long count : {mix.falling, mix.releaseAtUnitGain, mix.releaseWithoutHold, mix.aboveThreshold,
                             mix.unitTarget, mix.transientUnitGain, mix.transientSteep, mix.transientRise}) {
        EXPECT_GT(count, 0);
        EXPECT_LT(count, mix.samples);
    }
}

// The chain's length when one instruction takes 1 ns and the others none:
// the most instances of it on any dependency path.
struct ChainCounts {
    int add, mul, div, sqrt, minMax, abs, roundTrip;
};

struct HandCase {
    const char* what;
    std::vector<float> samples;
    Switches switches;
    ChainCounts counts;
};

TEST(TimedRecursion, ChainsHaveTheLengthsWorkedOutByHand) {
    const HandCase cases[] = {
        // Release at gain 1: S is the one division (U = 1); K = 1 and t = 1;
        // a falling sample skips the transient detector, smoothing is a constant.
        {"silence after reset", {0.0f}, {1.0f, false, false, false}, {4, 8, 1, 0, 0, 2, 1}},
        // Attack: sqrt(14) > 1 so the minimum is the constant 1 and the square
        // root waits for nothing; K = 1 / 1.7 and t = sqrt(K) feed the gain.
        {"a loud sample after reset", {1.0f}, {15.0f, false, false, false}, {4, 4, 1, 1, 0, 2, 3}},
        // Then release at gain 0.77: U's three divisions, then K's and the square root.
        {"a loud sample, then silence", {1.0f, 0.0f}, {15.0f, false, false, false}, {10, 14, 4, 2, 0, 3, 5}},
        // Boost and gate: the gate takes Kf, a float already, so its store rounds nothing.
        {"a loud sample with Boost and gate", {1.0f}, {15.0f, false, true, true}, {5, 6, 1, 1, 0, 2, 4}},
    };
    for (const HandCase& c : cases) {
        EngineControls controls;
        setControls(controls, c.switches);
        const int frames = static_cast<int>(c.samples.size());
        const std::pair<double InstructionLatencies::*, int> profiles[] = {
            {&InstructionLatencies::add, c.counts.add},       {&InstructionLatencies::mul, c.counts.mul},
            {&InstructionLatencies::div, c.counts.div},       {&InstructionLatencies::sqrt, c.counts.sqrt},
            {&InstructionLatencies::minMax, c.counts.minMax}, {&InstructionLatencies::abs, c.counts.abs},
            {&InstructionLatencies::floatRoundTrip, c.counts.roundTrip},
        };
        const char* const names[] = {"add", "mul", "div", "sqrt", "minMax", "abs", "round trip"};
        for (int p = 0; p < 7; ++p) {
            InstructionLatencies oneHot;
            oneHot.*profiles[p].first = 1.0;
            const dvq::CheckedReplay checked = dvq::checkedReplay(c.samples.data(), frames, controls, 1.0, oneHot);
            ASSERT_EQ(checked.difference, "") << c.what;
            EXPECT_EQ(checked.replay.chain, profiles[p].second) << c.what << ", " << names[p];
        }
    }
}

TEST(ModelCheck, NamesTheFirstGainOrStateFieldThatDiffers) {
    const std::vector<float> signal = programmeSignal(3000, 11);
    EngineControls controls;
    setControls(controls, {15.04f, false, true, true});
    dvq::ReferenceCheck check(signal.data(), 3000, controls, 1.0);
    const ChannelReplay good = dvq::replayChannel(signal.data(), 3000, controls, 1.0, someLatencies(), check);
    ASSERT_EQ(check.difference(good), "");

    ChannelReplay gain = good;
    gain.gains[1234] = std::nextafter(gain.gains[1234], 0.0f);  // one unit in the last place
    gain.gains[2000] = 0.5f;
    const std::string gainDifference = check.difference(gain);
    EXPECT_EQ(gainDifference.rfind("the gain of sample 1234 is ", 0), 0u) << gainDifference;

    ChannelReplay field = good;
    field.final.envelope = -field.final.envelope;
    EXPECT_EQ(check.difference(field).rfind("the final envelope is", 0), 0u) << check.difference(field);

    // -0 and +0 are different bits.
    ChannelReplay zero = good;
    zero.final.holdWeight = zero.final.holdWeight == 0.0f ? -0.0f : 0.0f;
    EXPECT_NE(check.difference(zero), "");

    ChannelReplay shorter = good;
    shorter.gains.pop_back();
    EXPECT_NE(check.difference(shorter), "");
}

// Passes the replay's intermediates on to a check, with one of them changed
// on one sample as the check sees it (the replay itself computes on): put one
// unit in the last place off, dropped, or recorded where the reference
// records nothing.
class Tampering final : public dvq::ReplayRecorder {
public:
    enum Change { kOffByOneUnit, kDropped, kAdded };
    Tampering(dvq::ReplayRecorder& check, dvq::GainSlot slot, long sample, Change change)
        : check(check), slot(slot), sample(sample), change(change) {}
    void record(dvq::GainSlot s, double value) override {
        if (s == slot && at == sample) {
            if (change == kDropped) return;
            if (change == kOffByOneUnit) value = std::nextafter(value, HUGE_VAL);
        }
        check.record(s, value);
    }
    void endSample() override {
        if (change == kAdded && at == sample) check.record(slot, 0.5);
        check.endSample();
        ++at;
    }

private:
    dvq::ReplayRecorder& check;
    dvq::GainSlot slot;
    long sample, at = 0;
    Change change;
};

TEST(ModelCheck, NamesTheFirstSampleAndIntermediateThatDiffers) {
    const std::vector<float> signal = everyPathSignal();
    const int frames = 4000;
    EngineControls controls;
    setControls(controls, {15.04f, true, false, true});  // Limit, no Boost, the gate on
    dvq::GainTrace reference;
    {
        dvq::ChannelDetector detector;
        dvq::resetDetector(detector);
        detector.gainVector = std::make_unique<float[]>(frames);
        dvq::traceChannelGain(detector, signal.data(), controls, 1.0, frames, reference);
    }
    // The first sample from 1000 on that records the slot, and one that does not.
    auto sampleWith = [&](dvq::GainSlot slot, bool present) {
        long at = 1000;
        while (at < frames && ((reference.samples[at].present >> slot & 1) != 0) != present) ++at;
        return at;
    };
    const dvq::GainSlot slots[] = {dvq::kLevel,         dvq::kReleaseReductionTerm, dvq::kReleaseStep,
                                   dvq::kCurveTarget,   dvq::kGateTarget,           dvq::kTarget,
                                   dvq::kTransientCandidate, dvq::kSmoothing,       dvq::kNextGain};
    int added = 0;
    for (const dvq::GainSlot slot : slots) {
        const std::string name = dvq::slotName(slot);
        const struct {
            Tampering::Change change;
            bool present;
            const char* says;
        } changes[] = {
            {Tampering::kOffByOneUnit, true, ": the replay gives "},
            {Tampering::kDropped, true, ": computeChannelGain computes it, the replay does not"},
            {Tampering::kAdded, false, ": the replay computes it, computeChannelGain does not"},
        };
        for (const auto& change : changes) {
            const long at = sampleWith(slot, change.present);
            if (!change.present && at == frames) continue;  // a slot every sample records
            ASSERT_LT(at, frames) << name;
            added += !change.present;
            dvq::ReferenceCheck check(signal.data(), frames, controls, 1.0);
            Tampering tampering(check, slot, at, change.change);
            const ChannelReplay replay =
                dvq::replayChannel(signal.data(), frames, controls, 1.0, someLatencies(), tampering);
            const std::string difference = check.difference(replay);
            EXPECT_EQ(difference.rfind("sample " + std::to_string(at) + ", " + name + change.says, 0), 0u)
                << difference;
        }
    }
    EXPECT_GE(added, 3);  // the release, gate and transient terms
}

}  // namespace
