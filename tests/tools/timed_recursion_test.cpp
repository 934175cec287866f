// The replay of dvq-dataflow-bound: the same bits as computeChannelGain on
// every path, the chain lengths its timing rules give on short signals
// worked out by hand, and the check that names where a replay differs.
#include "timed_recursion.h"

#include <gtest/gtest.h>

#include <limits>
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
                const ChannelReplay replay =
                    dvq::replayChannel(signal.data(), frames, controls, rateFactor, someLatencies());
                EXPECT_EQ(dvq::differenceFromReference(replay, signal.data(), frames, controls, rateFactor), "")
                    << "drive " << drive << ", switches " << key << ", rate factor " << rateFactor;
                EXPECT_GT(replay.chain, 0.0);
            }
        }
    }
}

TEST(TimedRecursion, CountsEveryPathOfTheMix) {
    const std::vector<float> signal = everyPathSignal();
    EngineControls controls;
    setControls(controls, {3.646f, false, false, false});  // without the gate, whose target is seldom 1
    const ChannelReplay replay =
        dvq::replayChannel(signal.data(), static_cast<int>(signal.size()), controls, 1.0, someLatencies());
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
            const ChannelReplay replay = dvq::replayChannel(c.samples.data(), frames, controls, 1.0, oneHot);
            ASSERT_EQ(dvq::differenceFromReference(replay, c.samples.data(), frames, controls, 1.0), "") << c.what;
            EXPECT_EQ(replay.chain, profiles[p].second) << c.what << ", " << names[p];
        }
    }
}

TEST(ModelCheck, NamesTheFirstGainOrStateFieldThatDiffers) {
    const std::vector<float> signal = programmeSignal(3000, 11);
    EngineControls controls;
    setControls(controls, {15.04f, false, true, true});
    const ChannelReplay good = dvq::replayChannel(signal.data(), 3000, controls, 1.0, someLatencies());
    ASSERT_EQ(dvq::differenceFromReference(good, signal.data(), 3000, controls, 1.0), "");

    ChannelReplay gain = good;
    gain.gains[1234] = std::nextafter(gain.gains[1234], 0.0f);  // one unit in the last place
    gain.gains[2000] = 0.5f;
    const std::string gainDifference = dvq::differenceFromReference(gain, signal.data(), 3000, controls, 1.0);
    EXPECT_EQ(gainDifference.rfind("the gain of sample 1234 is ", 0), 0u) << gainDifference;

    ChannelReplay field = good;
    field.final.envelope = -field.final.envelope;
    EXPECT_EQ(dvq::differenceFromReference(field, signal.data(), 3000, controls, 1.0).rfind("the final envelope is", 0),
              0u);

    // -0 and +0 are different bits.
    ChannelReplay zero = good;
    zero.final.holdWeight = zero.final.holdWeight == 0.0f ? -0.0f : 0.0f;
    EXPECT_NE(dvq::differenceFromReference(zero, signal.data(), 3000, controls, 1.0), "");

    ChannelReplay shorter = good;
    shorter.gains.pop_back();
    EXPECT_NE(dvq::differenceFromReference(shorter, signal.data(), 3000, controls, 1.0), "");
}

}  // namespace
