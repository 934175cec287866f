// The fast gain computer gives the straightforward one's bits, sample for
// sample, over random signals, settings, rates and block lengths.
#include "engine/fast_gain_computer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <limits>
#include <vector>

#include "engine/gain_computer.h"
#include "test_signals.h"

namespace {

using dvq::ChannelDetector;
using dvq::EngineControls;

// Programme with long silences (so detectors settle), NaN and infinity
// bursts, and levels from tiny to far above full scale.
std::vector<float> hardSignal(std::size_t frames, std::uint32_t seed) {
    std::vector<float> signal = programmeSignal(frames, seed, 2.0f);
    TestRandom random(seed * 7 + 1);
    for (std::size_t start = 0; start < frames; start += 7000 + random.next() % 9000) {
        const std::size_t length = random.next() % 3 == 0 ? 25000 : 400;
        for (std::size_t i = start; i < std::min(frames, start + length); ++i) signal[i] = 0.0f;
    }
    for (int burst = 0; burst < 3; ++burst) {
        const std::size_t at = random.next() % (frames - 10);
        signal[at] = std::numeric_limits<float>::quiet_NaN();
        signal[at + 1] = burst % 2 ? std::numeric_limits<float>::infinity() : -0.0f;
    }
    return signal;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

void expectSameState(const ChannelDetector& a, const ChannelDetector& b, const char* where) {
    const float fa[] = {a.gateGain, a.attackRate, a.transientWeight, a.prevLevel, a.smoothing,
                        a.gain, a.prevGain, a.holdWeight, a.envelope};
    const float fb[] = {b.gateGain, b.attackRate, b.transientWeight, b.prevLevel, b.smoothing,
                        b.gain, b.prevGain, b.holdWeight, b.envelope};
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(sameBits(fa[i], fb[i])) << where << ": field " << i;
}

struct Detector {
    explicit Detector(std::size_t capacity) {
        dvq::resetDetector(d);
        d.gainVector.reset(new float[capacity]);
    }
    ChannelDetector d;
};

TEST(FastGainComputer, MatchesTheReferenceBitForBit) {
    TestRandom random(99);
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0};
    const std::size_t frames = 120000;
    for (int trial = 0; trial < 24; ++trial) {
        EngineControls controls;
        const float drives[] = {1.0f, 1.9375f, 4.75f, 15.04f, 93.8125f, 616.0f};
        controls.drive = drives[random.next() % 6];
        controls.limitSwitch = (trial & 1) ? 1.0f : 0.0f;
        controls.boostSwitch = (trial & 2) ? 1.0f : 0.0f;
        controls.gateSwitch = (trial & 4) ? 1.0f : 0.0f;
        const double rateFactor = 44100.0 / rates[random.next() % 4];
        const std::vector<float> left = hardSignal(frames, 10u + trial), right = hardSignal(frames, 500u + trial);

        Detector refLeft(frames), refRight(frames), fastLeft(frames), fastRight(frames), mono(frames);
        for (std::size_t done = 0; done < frames;) {
            const int block = std::min<int>(1 + random.next() % 700, static_cast<int>(frames - done));
            dvq::computeChannelGain(refLeft.d, &left[done], controls, rateFactor, block);
            dvq::computeChannelGain(refRight.d, &right[done], controls, rateFactor, block);
            dvq::computeStereoGains(fastLeft.d, fastRight.d, &left[done], &right[done], controls, rateFactor, block);
            dvq::computeMonoGains(mono.d, &left[done], controls, rateFactor, block);
            for (int i = 0; i < block; ++i) {
                ASSERT_TRUE(sameBits(fastLeft.d.gainVector[i], refLeft.d.gainVector[i]))
                    << "trial " << trial << ", sample " << done + i;
                ASSERT_TRUE(sameBits(fastRight.d.gainVector[i], refRight.d.gainVector[i]))
                    << "trial " << trial << ", sample " << done + i;
                ASSERT_TRUE(sameBits(mono.d.gainVector[i], refLeft.d.gainVector[i]))
                    << "trial " << trial << ", sample " << done + i;
            }
            expectSameState(fastLeft.d, refLeft.d, "left");
            expectSameState(fastRight.d, refRight.d, "right");
            expectSameState(mono.d, refLeft.d, "mono");
            done += block;
        }
    }
}

// The first sample and slot where two traces differ, or "" when they agree:
// the same slots present in every sample and every value the same bits.
std::string firstDifference(const dvq::GainTrace& expected, const dvq::GainTrace& actual) {
    if (expected.samples.size() != actual.samples.size())
        return "lengths " + std::to_string(expected.samples.size()) + " and " + std::to_string(actual.samples.size());
    for (std::size_t i = 0; i < expected.samples.size(); ++i) {
        const dvq::GainTraceSample& e = expected.samples[i];
        const dvq::GainTraceSample& a = actual.samples[i];
        for (int slot = 0; slot < dvq::kGainSlotCount; ++slot) {
            const std::uint64_t bit = std::uint64_t{1} << slot;
            const bool present = (e.present & bit) != 0;
            if (present != ((a.present & bit) != 0) ||
                (present && std::memcmp(&e.value[slot], &a.value[slot], sizeof(double)) != 0))
                return "sample " + std::to_string(i) + ", slot " + std::to_string(slot);
        }
    }
    return "";
}

struct TraceCase {
    EngineControls controls;
    double rateFactor;
    std::vector<float> left, right;
};

void makeTraceCase(TraceCase& c, int trial, TestRandom& random, std::size_t frames) {
    const float drives[] = {1.0f, 1.9375f, 4.75f, 15.04f, 93.8125f, 616.0f};
    c.controls.drive = drives[random.next() % 6];
    c.controls.limitSwitch = (trial & 1) ? 1.0f : 0.0f;
    c.controls.boostSwitch = (trial & 2) ? 1.0f : 0.0f;
    c.controls.gateSwitch = (trial & 4) ? 1.0f : 0.0f;
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0};
    c.rateFactor = 44100.0 / rates[random.next() % 4];
    c.left = hardSignal(frames, 30u + trial);
    c.right = hardSignal(frames, 700u + trial);
}

// Every unrounded double of the recursion, not only the float gains: a
// last-bit difference in an intermediate changes a float only about once in
// 2^29, so the gains alone would pass inexact code.
TEST(FastGainComputer, EveryIntermediateMatchesTheReference) {
    TestRandom random(2024);
    const std::size_t frames = 60000;
    for (int trial = 0; trial < 16; ++trial) {
        TraceCase c;
        makeTraceCase(c, trial, random, frames);
        Detector refLeft(frames), refRight(frames), fastLeft(frames), fastRight(frames), mono(frames);
        for (std::size_t done = 0; done < frames;) {
            const int block = std::min<int>(1 + random.next() % 700, static_cast<int>(frames - done));
            dvq::GainTrace expectLeft, expectRight, left, right, monoTrace;
            dvq::traceChannelGain(refLeft.d, &c.left[done], c.controls, c.rateFactor, block, expectLeft);
            dvq::traceChannelGain(refRight.d, &c.right[done], c.controls, c.rateFactor, block, expectRight);
            dvq::traceStereoGains(fastLeft.d, fastRight.d, &c.left[done], &c.right[done], c.controls, c.rateFactor,
                                  block, left, right);
            dvq::traceMonoGains(mono.d, &c.left[done], c.controls, c.rateFactor, block, monoTrace);
            ASSERT_EQ(firstDifference(expectLeft, left), "") << "trial " << trial << ", left, block at " << done;
            ASSERT_EQ(firstDifference(expectRight, right), "") << "trial " << trial << ", right, block at " << done;
            ASSERT_EQ(firstDifference(expectLeft, monoTrace), "") << "trial " << trial << ", mono, block at " << done;
            done += block;
        }
    }
}

// The trace comparison itself: one intermediate of one sample put one unit
// in the last place off is found at that sample, although the float gains
// of the whole run still agree with the reference's.
TEST(FastGainComputer, TheTraceComparisonFindsALastBitError) {
    const dvq::GainSlot slots[] = {dvq::kReleaseReductionTerm, dvq::kReleaseStep, dvq::kCurveTarget,
                                   dvq::kTarget,   dvq::kTransientCandidate, dvq::kSmoothing,
                                   dvq::kNextGain, dvq::kGateTarget};
    TestRandom random(77);
    const std::size_t frames = 4000;
    TraceCase c;
    makeTraceCase(c, 5, random, frames);  // Limit, no Boost, the gate on
    Detector ref(frames);
    dvq::GainTrace expected;
    dvq::traceChannelGain(ref.d, c.left.data(), c.controls, c.rateFactor, frames, expected);
    int missedByTheGains = 0;
    for (const dvq::GainSlot slot : slots) {
        long at = 1000;  // the first sample from here on that uses the slot
        while (at < static_cast<long>(frames) && !(expected.samples[at].present & (std::uint64_t{1} << slot))) ++at;
        ASSERT_LT(at, static_cast<long>(frames)) << "slot " << slot << " unused";
        Detector fast(frames), unused(frames);
        dvq::GainTrace actual, other;
        actual.offSlot = slot;
        actual.offSample = at;
        dvq::traceStereoGains(fast.d, unused.d, c.left.data(), c.right.data(), c.controls, c.rateFactor, frames,
                              actual, other);
        EXPECT_EQ(firstDifference(expected, actual), "sample " + std::to_string(at) + ", slot " + std::to_string(slot));
        bool gainsAgree = true;
        for (std::size_t i = 0; i < frames; ++i)
            gainsAgree = gainsAgree && sameBits(fast.d.gainVector[i], ref.d.gainVector[i]);
        missedByTheGains += gainsAgree;
    }
    EXPECT_GE(missedByTheGains, 6) << "a last-bit error should rarely show in the float gains";
}

TEST(FastGainComputer, EmptyBlocksOnlySetTheAttackRate) {
    EngineControls controls;
    controls.limitSwitch = 1.0f;
    Detector a(4), b(4);
    a.d.attackRate = b.d.attackRate = 0.0f;
    dvq::computeStereoGains(a.d, b.d, nullptr, nullptr, controls, 2.0, 0);
    EXPECT_EQ(a.d.attackRate, 2.0f);
    EXPECT_EQ(b.d.attackRate, 2.0f);
    EXPECT_EQ(a.d.gain, 1.0f);
}

}  // namespace
