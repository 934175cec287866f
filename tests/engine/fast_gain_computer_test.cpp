// The fast gain computer gives the straightforward one's bits, sample for
// sample, over random signals, settings, rates and block lengths.
#include "engine/fast_gain_computer.h"

#include <gtest/gtest.h>

#include <cstring>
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
