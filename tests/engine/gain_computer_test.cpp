// One channel's gain computer on known signals: its steady states, timing,
// gate floors and the rules every sample keeps.
#include "engine/gain_computer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "test_signals.h"

namespace {

using dvq::ChannelDetector;
using dvq::EngineControls;

// A detector after a reset, with its own controls and rate.
class Channel {
public:
    // The rate factor is 44100 over the sample rate: 1.0 at 44.1 kHz, 2.0 at 22.05 kHz and about
    // 0.46 at 96 kHz.
    Channel(float drive, bool limit, bool boost, bool gate, double sampleRate = 44100.0)
        : rateFactor(44100.0 / sampleRate) {
        controls.drive = drive;
        controls.limitSwitch = limit ? 1.0f : 0.0f;
        controls.boostSwitch = boost ? 1.0f : 0.0f;
        controls.gateSwitch = gate ? 1.0f : 0.0f;
        dvq::resetDetector(detector);
    }

    // Runs the samples in one call and returns their gains.
    std::vector<float> run(const std::vector<float>& samples) {
        std::vector<float> gains(samples.size() + 1, -1.0f);
        // The detector writes its gains into this buffer, which is replaced on every run, so they
        // are copied out before returning. The rest of the detector's state carries over, which
        // lets successive hold and step calls form one continuous signal. The extra element keeps
        // the allocation from being empty.
        detector.gainVector.reset(new float[samples.size() + 1]);
        dvq::computeChannelGain(detector, samples.data(), controls, rateFactor, static_cast<int>(samples.size()));
        gains.assign(detector.gainVector.get(), detector.gainVector.get() + samples.size());
        return gains;
    }
    // Needs at least one frame, since back() on an empty vector is undefined.
    float hold(float x, int frames) { return run(std::vector<float>(frames, x)).back(); }
    // Running one sample per call lets a test read or change the detector between samples.
    float step(float x) { return hold(x, 1); }
    // Samples of x until the gain satisfies done(gain); -1 if never within limit.
    template <typename Done>
    int samplesUntil(float x, Done done, int limit = 100000) {
        // The sample that satisfies the condition is counted, so the smallest result is 1. The
        // samples tried stay in the channel's history, and later calls continue from there.
        for (int n = 1; n <= limit; ++n)
            if (done(step(x))) return n;
        return -1;
    }

    EngineControls controls;
    ChannelDetector detector;
    double rateFactor;
};

TEST(GainComputer, SteadyStatesAtConstantLevel) {
    const struct {
        bool limit, boost;
        // A drive of 4.75 lifts 0.8 to a level of 3.8, so the plain curve settles at 1 /
        // sqrt(3.8). With Boost the gain g feeds back into its own target: g = 1 / sqrt(3.8 * (3.8
        // g + 1 - g)), which holds at g = 0.3616. Limit changes how fast the gain gets there, not
        // where it ends.
        double expected, tolerance;
    } cases[] = {
        {false, false, 1.0 / std::sqrt(3.8), 5e-5},  // 0.5130
        {true, false, 0.51299, 1e-5},
        {false, true, 0.3616, 1e-4},
        {true, true, 0.3616, 1e-4},
    };
    for (const auto& c : cases) {
        Channel channel(4.75f, c.limit, c.boost, false);
        EXPECT_NEAR(channel.hold(0.8f, 200000), c.expected, c.tolerance) << "limit " << c.limit << " boost " << c.boost;
    }
}

struct Timing {
    int attack;   // samples until within 1 % of the final gain after a step up
    int release;  // samples until back at 0.99 after the step down
};

// Steps between 0.1, which is 0.475 after the drive and so below the threshold of 1, and 0.8,
// which is 3.8 and well above it.
Timing measureStep(bool limit, double sampleRate, std::vector<float>* firstGains = nullptr) {
    // The final gain comes from a separate channel, so that finding it leaves the measured one's
    // state alone.
    const float final = Channel(4.75f, limit, false, false, sampleRate).hold(0.8f, 400000);
    Channel channel(4.75f, limit, false, false, sampleRate);
    channel.hold(0.1f, 100000);
    if (firstGains)
        for (int i = 0; i < 3; ++i) firstGains->push_back(channel.step(0.8f));
    // The samples spent on collecting the first gains are part of the attack and must be added to
    // its count.
    const int offset = firstGains ? 3 : 0;
    Timing timing;
    timing.attack = offset + channel.samplesUntil(0.8f, [&](float g) { return std::fabs(g - final) <= 0.01f * final; });
    // Settles at the high level again, so that the release starts from the steady gain and not
    // from the edge of the 1 % band.
    channel.hold(0.8f, 100000);
    timing.release = channel.samplesUntil(0.1f, [](float g) { return g >= 0.99f; });
    return timing;
}

TEST(GainComputer, StepResponseTimesAndTheirRateScaling) {
    std::vector<float> firstLimitGains;
    const Timing comp = measureStep(false, 44100.0);
    const Timing limit = measureStep(true, 44100.0, &firstLimitGains);
    EXPECT_NEAR(comp.attack, 170, 10);
    EXPECT_NEAR(limit.attack, 24, 2);
    EXPECT_NEAR(comp.release, 4900, 150);
    EXPECT_NEAR(limit.release, 7100, 150);
    ASSERT_EQ(firstLimitGains.size(), 3u);
    EXPECT_NEAR(firstLimitGains[0], 0.915, 0.001);
    EXPECT_NEAR(firstLimitGains[1], 0.840, 0.001);
    EXPECT_NEAR(firstLimitGains[2], 0.778, 0.001);

    // At 96 kHz the same takes about the same time in seconds.
    const Timing comp96 = measureStep(false, 96000.0);
    const Timing limit96 = measureStep(true, 96000.0);
    for (double ratio : {double(comp96.attack) / comp.attack, double(limit96.attack) / limit.attack,
                         double(comp96.release) / comp.release, double(limit96.release) / limit.release}) {
        // The sample counts should grow by 96000 / 44100 = 2.18; the bounds leave room for
        // whole-sample counts and small differences in the curve.
        EXPECT_GE(ratio, 2.0);
        EXPECT_LE(ratio, 2.2);
    }
}

TEST(GainComputer, LimiterBelow44kOvershootsLargeRises) {
    Channel channel(1.0f, true, false, false, 22050.0);
    // Puts the channel at a level of 0.475 without running a signal. With a drive of 1 the sample
    // value is the level itself.
    channel.detector.envelope = 0.475f;
    channel.detector.prevLevel = 0.475f;
    channel.step(3.8f);
    EXPECT_EQ(channel.detector.attackRate, 2.0f);
    // An attack rate of 2 moves the envelope by twice the difference: 0.475 + 2 * (3.8 - 0.475) =
    // 7.125, beyond the input's 3.8.
    EXPECT_NEAR(channel.detector.envelope, 7.125f, 1e-5f);
}

TEST(GainComputer, GateFloorsOnSilence) {
    // Expected values to the digits quoted, so within half a unit of the last.
    const struct {
        float drive;
        // On silence the curve asks for no reduction, so the gain settles at the square root of
        // the gate gain: sqrt(0.8954) = 0.9463. A drive of 1 must leave both at exactly 1, hence
        // the zero tolerances.
        double gateGain, gateTolerance, gain, gainTolerance;
    } cases[] = {
        {4.75f, 0.8954, 5e-5, 0.9463, 5e-5},
        {616.0f, 0.00283, 5e-6, 0.0532, 5e-5},
        {1.0f, 1.0, 0.0, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        Channel channel(c.drive, false, false, true);
        const float gain = channel.hold(0.0f, 300000);
        EXPECT_NEAR(channel.detector.gateGain, c.gateGain, c.gateTolerance) << "drive " << c.drive;
        EXPECT_NEAR(gain, c.gain, c.gainTolerance) << "drive " << c.drive;
        EXPECT_EQ(channel.detector.envelope, 0.0001f);
    }
}

TEST(GainComputer, NoReductionBelowTheThreshold) {
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        // Bit 0 of the mode is Limit and bit 1 is Boost, so 0 to 3 covers the four pairs. The gate
        // stays off because it lowers the gain on silence even without reduction.
        for (int mode = 0; mode < 4; ++mode) {
            Channel silence(4.75f, mode & 1, mode & 2, false, rate);
            for (float g : silence.run(std::vector<float>(5000, 0.0f))) ASSERT_EQ(g, 1.0f);

            // Levels up to exactly 1.0 after the drive: 0.8 * 1.25 = 1.
            Channel quiet(1.25f, mode & 1, mode & 2, false, rate);
            TestRandom random(7u + mode);
            std::vector<float> signal(20000);
            for (float& x : signal) x = random.uniform(-0.8f, 0.8f);
            for (float g : quiet.run(signal)) ASSERT_EQ(g, 1.0f) << "rate " << rate << " mode " << mode;
        }
    }
}

// Each sample's gain is at or above its own target, and equals the target
// whenever that lies above the previous gain. Without the gate the target is
// the square root of the curve's, computable from the envelope and the gain.
TEST(GainComputer, GainFollowsItsTargetRules) {
    for (int mode = 0; mode < 4; ++mode) {
        const bool boost = mode & 2;
        Channel channel(15.04f, mode & 1, boost, false);
        const std::vector<float> signal = programmeSignal(30000, 11u + mode);
        for (float x : signal) {
            // Must be read before the step, which overwrites it; the envelope below is read after
            // the step because the target uses the updated one.
            const double previous = channel.detector.gain;
            const float gain = channel.step(x);
            const double envelope = channel.detector.envelope;
            // The round trip through float is needed for the exact comparison below: keeping full
            // double precision here could change the target's last bit. A previous gain of 1 makes
            // the factor equal to the envelope, and one near 0 brings it close to 1.
            const double B = boost ? double(float(previous * envelope + (1.0 - previous))) : 1.0;
            const double K = B * envelope > 1.0 ? 1.0 / (B * envelope) : 1.0;
            const float target = float(std::sqrt(K));
            ASSERT_GT(gain, 0.0f);
            ASSERT_LE(gain, 1.0f);
            ASSERT_GE(gain, target);
            // A rising gain jumps straight to its target, so the release is paced by the
            // envelope's decay; a falling gain may lag above the target.
            if (target > previous) {
                ASSERT_EQ(gain, target);
            }
        }
    }
}

TEST(GainComputer, GainsStayInRangeForRandomSettings) {
    TestRandom random(2024);
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    for (int trial = 0; trial < 60; ++trial) {
        const float reduction = random.uniform(0.0f, 1.0f);
        const double e = reduction > 0.5f ? 2.0 * (reduction - 0.5) : 0.0;
        // Spans drives from 1 to 616: a reduction of 0.5 gives 1 + 0.25 * 15 = 4.75, and 0.75
        // gives 1 + 0.5625 * 165 = 93.8125. The steep second term starts only above 0.5.
        const float drive = float(1.0 + double(reduction) * reduction * (15.0 + 600.0 * e * e));
        Channel channel(drive, random.next() & 1, random.next() & 1, random.next() & 1, rates[random.next() % 5]);
        for (float g : channel.run(programmeSignal(4000, 1000u + trial, random.uniform(0.1f, 4.0f)))) {
            ASSERT_GT(g, 0.0f) << "trial " << trial;
            ASSERT_LE(g, 1.0f) << "trial " << trial;
        }
        const ChannelDetector& d = channel.detector;
        for (float field : {d.gateGain, d.transientWeight, d.prevLevel, d.smoothing, d.gain, d.holdWeight})
            ASSERT_TRUE(std::isfinite(field)) << "trial " << trial;
        // This fails for a NaN envelope too, since comparisons with NaN are false.
        ASSERT_GE(d.envelope, 0.0001f);
    }
}

TEST(GainComputer, FallingLevelClearsTheTransientWeight) {
    Channel channel(4.75f, false, false, true);
    const std::vector<float> signal = programmeSignal(20000, 5u);
    int falling = 0;
    for (std::size_t i = 1; i < signal.size(); ++i) {
        channel.step(signal[i]);
        // Levels are magnitudes, so a change of sign alone is no fall. The 0.1 % margin leaves out
        // samples of nearly equal level.
        if (std::fabs(signal[i]) < 0.999f * std::fabs(signal[i - 1])) {
            ASSERT_EQ(channel.detector.transientWeight, 0.0f) << "sample " << i;
            ++falling;
        }
        ASSERT_LE(channel.detector.transientWeight, 1.0f);
    }
    // Guards against a signal with too few falls to exercise the check above.
    EXPECT_GT(falling, 1000);
}

TEST(GainComputer, ReleaseFloorsAndHoldDecay) {
    Channel channel(616.0f, false, false, false);
    channel.hold(0.9f, 1000);
    float hold = channel.detector.holdWeight;
    bool reachedZero = false;
    for (int i = 0; i < 20000; ++i) {
        channel.step(0.0f);
        ASSERT_GE(channel.detector.envelope, 0.0001f);
        const float next = channel.detector.holdWeight;
        if (hold > 0.0001f) {
            // The decay factor is rounded to float before the product is taken in double, and the
            // comparison is exact, so the order of rounding matters. From a weight of 1 it takes
            // about 9200 steps to reach 0.0001, where the weight drops to zero and stays there.
            ASSERT_EQ(next, float(double(hold) * double(float(1.0 - 0.001))));
        } else {
            ASSERT_EQ(next, 0.0f) << "step " << i;
            reachedZero = true;
        }
        hold = next;
    }
    EXPECT_TRUE(reachedZero);
}

TEST(GainComputer, EmptyCallOnlySetsTheAttackRate) {
    Channel channel(4.75f, true, false, false);
    // Moves the envelope and gain away from their reset values, so that an accidental reset would
    // show.
    channel.hold(0.8f, 300);
    const float envelope = channel.detector.envelope, gain = channel.detector.gain;
    // Cleared so that the 1.0 expected below can only come from the empty call.
    channel.detector.attackRate = 0.0f;
    float untouched = 0.25f;
    channel.detector.gainVector.reset(new float[1]{untouched});
    dvq::computeChannelGain(channel.detector, nullptr, channel.controls, 1.0, 0);
    EXPECT_EQ(channel.detector.attackRate, 1.0f);
    EXPECT_EQ(channel.detector.envelope, envelope);
    EXPECT_EQ(channel.detector.gain, gain);
    EXPECT_EQ(channel.detector.gainVector[0], untouched);
}

// A NaN or infinity is seen as silence: the state stays finite and the
// channel goes on exactly as if the burst had been zeros.
TEST(GainComputer, NonFiniteSamplesAreSeenAsSilence) {
    const float burst[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
    for (float bad : burst) {
        std::vector<float> poisoned = programmeSignal(6000, 3u);
        std::vector<float> zeroed = poisoned;
        // The burst sits inside the signal, so the comparison also covers the 3960 samples after
        // it, where any lasting damage to the state would show.
        for (int i = 2000; i < 2040; ++i) {
            poisoned[i] = bad;
            zeroed[i] = 0.0f;
        }
        Channel a(93.8125f, false, true, true), b(93.8125f, false, true, true);
        // Vector equality also rejects a NaN gain, because NaN does not equal itself.
        EXPECT_EQ(a.run(poisoned), b.run(zeroed)) << bad;
        EXPECT_TRUE(std::isfinite(a.detector.envelope));
        EXPECT_TRUE(std::isfinite(a.detector.gain));
    }
}

}  // namespace
