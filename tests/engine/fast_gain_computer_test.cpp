// The fast gain computer gives the straightforward one's bits, sample for
// sample, over random signals, settings, rates and block lengths.
#include "engine/fast_gain_computer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/dynamics_engine.h"
#include "engine/gain_computer.h"
#include "engine/sample_kernels.h"
#include "engine/stereo_link.h"
#include "plugin/program_bank.h"
#include "test_signals.h"

namespace {

using dvq::ChannelDetector;
using dvq::EngineControls;
using dvq::GainKernels;

// Every build of the fast gain computer this processor runs.
std::vector<const GainKernels*> gainKernels() {
    std::vector<const GainKernels*> kernels = {&dvq::sse2GainKernels()};
    if (const GainKernels* avx = dvq::avxGainKernels()) kernels.push_back(avx);
    return kernels;
}

TEST(FastGainComputer, TheEngineRunsTheFastestBuild) {
    const GainKernels& fastest = dvq::fastestGainKernels();
    EXPECT_EQ(&fastest, gainKernels().back()) << fastest.name;
    // The named functions are the SSE2 build.
    EXPECT_STREQ(dvq::sse2GainKernels().name, "sse2");
}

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
    for (const GainKernels* kernels : gainKernels()) {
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
                kernels->stereo(fastLeft.d, fastRight.d, &left[done], &right[done], controls, rateFactor, block);
                kernels->mono(mono.d, &left[done], controls, rateFactor, block);
                const std::string where = std::string(kernels->name) + ", trial " + std::to_string(trial);
                for (int i = 0; i < block; ++i) {
                    ASSERT_TRUE(sameBits(fastLeft.d.gainVector[i], refLeft.d.gainVector[i]))
                        << where << ", sample " << done + i;
                    ASSERT_TRUE(sameBits(fastRight.d.gainVector[i], refRight.d.gainVector[i]))
                        << where << ", sample " << done + i;
                    ASSERT_TRUE(sameBits(mono.d.gainVector[i], refLeft.d.gainVector[i]))
                        << where << ", sample " << done + i;
                }
                expectSameState(fastLeft.d, refLeft.d, "left");
                expectSameState(fastRight.d, refRight.d, "right");
                expectSameState(mono.d, refLeft.d, "mono");
                done += block;
            }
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

// How a stereo trace went: samples of the two-lane path, samples each
// channel's own step computed although neither channel was silent (the lanes
// parted), how often the lanes joined again after parting, and two-lane
// samples on which the two channels' references took different branches
// (the lanes computed each other's branch and kept their own).
struct LaneCoverage {
    long twoLane = 0, parted = 0, joined = 0, twoLaneApart = 0;

    void add(const dvq::GainTrace& expectLeft, const dvq::GainTrace& expectRight, const dvq::GainTrace& left,
             const dvq::GainTrace& right, const float* leftSamples, const float* rightSamples) {
        for (std::size_t i = 0; i < left.samples.size(); ++i) {
            const bool paired = left.samples[i].twoLane;
            EXPECT_EQ(paired, right.samples[i].twoLane) << "the lanes go together";
            if (paired) {
                ++twoLane;
                twoLaneApart += expectLeft.samples[i].present != expectRight.samples[i].present;
                joined += wasParted;
                wasParted = false;
            } else if (leftSamples[i] != 0.0f && rightSamples[i] != 0.0f) {
                ++parted;
                wasParted = true;
            }
        }
    }
    bool wasParted = false;
};

// Compares a fast build's traces with the reference's for one block and
// advances both; "" when every value of both channels and the mono path agree.
struct TraceRun {
    explicit TraceRun(std::size_t capacity)
        : refLeft(capacity), refRight(capacity), fastLeft(capacity), fastRight(capacity), mono(capacity) {}
    std::string block(const GainKernels& kernels, const float* left, const float* right,
                      const EngineControls& controls, double rateFactor, int frames, LaneCoverage& coverage) {
        dvq::GainTrace expectLeft, expectRight, traceLeft, traceRight, monoTrace;
        dvq::traceChannelGain(refLeft.d, left, controls, rateFactor, frames, expectLeft);
        dvq::traceChannelGain(refRight.d, right, controls, rateFactor, frames, expectRight);
        kernels.traceStereo(fastLeft.d, fastRight.d, left, right, controls, rateFactor, frames, traceLeft, traceRight);
        kernels.traceMono(mono.d, right, controls, rateFactor, frames, monoTrace);
        std::string difference = firstDifference(expectLeft, traceLeft);
        if (!difference.empty()) return "left, " + difference;
        difference = firstDifference(expectRight, traceRight);
        if (!difference.empty()) return "right, " + difference;
        difference = firstDifference(expectRight, monoTrace);
        if (!difference.empty()) return "mono, " + difference;
        for (int i = 0; i < frames; ++i) {
            if (!sameBits(fastLeft.d.gainVector[i], refLeft.d.gainVector[i]) ||
                !sameBits(fastRight.d.gainVector[i], refRight.d.gainVector[i]) ||
                !sameBits(mono.d.gainVector[i], refRight.d.gainVector[i]))
                return "gain of sample " + std::to_string(i);
        }
        expectSameState(fastLeft.d, refLeft.d, "left");
        expectSameState(fastRight.d, refRight.d, "right");
        expectSameState(mono.d, refRight.d, "mono");
        coverage.add(expectLeft, expectRight, traceLeft, traceRight, left, right);
        return "";
    }
    Detector refLeft, refRight, fastLeft, fastRight, mono;
};

// Every unrounded double of the recursion, not only the float gains: a
// last-bit difference in an intermediate changes a float only about once in
// 2^29, so the gains alone would pass inexact code.
TEST(FastGainComputer, EveryIntermediateMatchesTheReference) {
    for (const GainKernels* kernels : gainKernels()) {
        TestRandom random(2024);
        const std::size_t frames = 60000;
        LaneCoverage coverage;
        for (int trial = 0; trial < 16; ++trial) {
            TraceCase c;
            makeTraceCase(c, trial, random, frames);
            TraceRun run(frames);
            for (std::size_t done = 0; done < frames;) {
                const int block = std::min<int>(1 + random.next() % 700, static_cast<int>(frames - done));
                ASSERT_EQ(run.block(*kernels, &c.left[done], &c.right[done], c.controls, c.rateFactor, block,
                                    coverage),
                          "")
                    << kernels->name << ", trial " << trial << ", block at " << done;
                done += block;
            }
        }
        EXPECT_GT(coverage.twoLane, coverage.parted) << kernels->name;
        EXPECT_GT(coverage.twoLaneApart, 0) << kernels->name;
        EXPECT_GT(coverage.joined, 0) << kernels->name;
    }
}

// Two channels made to take the same path, to part and to join again:
// segments of one signal on both, of different ones, of one channel alone
// or both silent (so that detectors settle on one side or both), of full
// scale, of values in and below the float's denormal range (the engine
// flushes those before its detectors, the detectors handle them all the
// same), and of NaN, infinities and the largest floats on one channel or
// both, in random order.
void laneSignals(std::size_t frames, std::uint32_t seed, std::vector<float>& left, std::vector<float>& right) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float huge = std::numeric_limits<float>::max(), denormal = std::numeric_limits<float>::denorm_min();
    const float tiny[] = {denormal, 1e-40f, 1e-39f, std::numeric_limits<float>::min(), 0.5f * 2.3283064e-10f,
                          2.3283064e-10f, 1e-9f, -denormal, -1e-40f, -std::numeric_limits<float>::min()};
    const float wild[] = {nan, inf, -inf, huge, -huge, 1e30f, -1e30f, 3e38f};
    TestRandom random(seed);
    const std::vector<float> a = programmeSignal(frames, seed, 1.5f), b = programmeSignal(frames, seed + 1, 1.5f);
    left.assign(frames, 0.0f);
    right.assign(frames, 0.0f);
    for (std::size_t start = 0; start < frames;) {
        const std::size_t end = std::min(frames, start + 200 + random.next() % 3000);
        const int kind = static_cast<int>(random.next() % 11);
        const int period = 2 + static_cast<int>(random.next() % 300);
        for (std::size_t i = start; i < end; ++i) {
            const bool high = (i / period) % 2 == 0;
            float l = a[i], r = b[i];
            switch (kind) {
                case 0: r = l; break;                                        // the same signal
                case 1: break;                                               // different ones
                case 2: r = 0.0f; break;                                     // the left alone
                case 3: l = 0.0f; break;                                     // the right alone
                case 4: l = r = 0.0f; break;                                 // silence
                case 5: l = high ? 1.0f : -1.0f; r = (i / (period + 3)) % 2 ? 1.0f : -1.0f; break;  // full scale
                case 6: l = 1.0f; r = high ? -1.0f : 0.0f; break;
                case 7: l = tiny[random.next() % 10]; r = random.next() % 4 ? tiny[random.next() % 10] : r; break;
                case 8:                                                      // wild values, one side or both
                    if (random.next() % 5 == 0) l = wild[random.next() % 8];
                    if (random.next() % 7 == 0) r = wild[random.next() % 8];
                    break;
                case 9: r = 0.5f * l; break;                                 // one signal, two levels
                default: r = i >= start + 5 ? a[i - 5] : 0.0f; break;        // one signal, delayed
            }
            left[i] = l;
            right[i] = r;
        }
        start = end;
    }
}

// The controls a factory program maps to, at a sample rate.
void programControls(int program, double sampleRate, EngineControls& controls, double& rateFactor) {
    dvq::DynamicsEngine engine;
    for (int i = 0; i < dvq::kNumParameters; ++i) engine.storeParameter(i, dvq::FactoryPresets[program][i]);
    engine.mapParameters();
    engine.setSampleRate(sampleRate);
    rateFactor = engine.rateFactor();
    const EngineControls& mapped = engine.engineControls();
    controls.drive = mapped.drive.load();
    controls.makeupGain = mapped.makeupGain.load();
    controls.limitSwitch = mapped.limitSwitch.load();
    controls.boostSwitch = mapped.boostSwitch.load();
    controls.gateSwitch = mapped.gateSwitch.load();
}

// The two-lane path, lane by lane, value by value, for every factory
// program: where the lanes go together, where they part (each channel's own
// step) and where they join again.
TEST(FastGainComputer, BothLanesMatchTheReferenceAsTheyPartAndJoin) {
    const double rates[] = {44100.0, 44100.0, 22050.0, 96000.0};
    for (const GainKernels* kernels : gainKernels()) {
        for (int program = 0; program < dvq::kNumPrograms; ++program) {
            LaneCoverage coverage;
            for (int run = 0; run < 4; ++run) {
                double rateFactor = 1.0;
                EngineControls controls;
                programControls(program, rates[run], controls, rateFactor);
                const std::size_t frames = 40000;
                std::vector<float> left, right;
                laneSignals(frames, 100u * program + run, left, right);
                if (run % 2) std::swap(left, right);
                TestRandom random(program + 10u * run);
                TraceRun trace(frames);
                for (std::size_t done = 0; done < frames;) {
                    const int block = std::min<int>(1 + random.next() % 700, static_cast<int>(frames - done));
                    ASSERT_EQ(trace.block(*kernels, &left[done], &right[done], controls, rateFactor, block, coverage),
                              "")
                        << kernels->name << ", program " << program << ", run " << run << ", block at " << done;
                    done += block;
                }
            }
            const std::string where = std::string(kernels->name) + ", program " + std::to_string(program);
            EXPECT_GT(coverage.twoLane, 0) << where;
            EXPECT_GT(coverage.parted, 0) << where;
            EXPECT_GT(coverage.joined, 10) << where;
            EXPECT_GT(coverage.twoLaneApart, 0) << where;
        }
    }
}

// The engine as a whole, every factory program with the stereo link on and
// off: its output is the reference's, sample by sample, from the reference
// gain computer, the plain stereo link and the output formula.
TEST(FastGainComputer, TheEngineGivesTheReferenceOutputForEveryProgram) {
    const std::size_t frames = 30000;
    for (int program = 0; program < dvq::kNumPrograms; ++program) {
        for (const bool link : {true, false}) {
            std::vector<float> left, right;
            laneSignals(frames, 7u + program, left, right);
            dvq::DynamicsEngine engine;
            for (int i = 0; i < dvq::kNumParameters; ++i) engine.storeParameter(i, dvq::FactoryPresets[program][i]);
            engine.storeParameter(dvq::kStereoLinkInput, link ? 1.0f : 0.0f);
            engine.mapParameters();
            engine.setSampleRate(48000.0);
            engine.resume(dvq::ChannelLayout{}, 512);
            const EngineControls& controls = engine.engineControls();
            const double makeup = controls.makeupGain.load();

            Detector refLeft(512), refRight(512);
            std::vector<float> outLeft(frames), outRight(frames), inLeft = left, inRight = right;
            TestRandom random(program);
            for (std::size_t done = 0; done < frames;) {
                const int block = std::min<int>(1 + random.next() % 512, static_cast<int>(frames - done));
                float* inputs[2] = {inLeft.data() + done, inRight.data() + done};
                float* outputs[2] = {outLeft.data() + done, outRight.data() + done};
                engine.processReplacing(inputs, outputs, block);

                std::vector<float> scratchLeft(block), scratchRight(block);
                for (int i = 0; i < block; ++i) {
                    scratchLeft[i] = dvq::flushTinySample(left[done + i]);
                    scratchRight[i] = dvq::flushTinySample(right[done + i]);
                }
                dvq::computeChannelGain(refLeft.d, scratchLeft.data(), controls, engine.rateFactor(), block);
                dvq::computeChannelGain(refRight.d, scratchRight.data(), controls, engine.rateFactor(), block);
                if (link) dvq::linkStereoGains(refLeft.d.gainVector.get(), refRight.d.gainVector.get(), block);
                for (int i = 0; i < block; ++i) {
                    const float expected[2] = {
                        dvq::outputSample(refLeft.d.gainVector[i], scratchLeft[i], makeup),
                        dvq::outputSample(refRight.d.gainVector[i], scratchRight[i], makeup)};
                    const float actual[2] = {outLeft[done + i], outRight[done + i]};
                    for (int c = 0; c < 2; ++c)
                        ASSERT_TRUE(sameBits(actual[c], expected[c]) ||
                                    (std::isnan(actual[c]) && std::isnan(expected[c])))
                            << "program " << program << (link ? ", linked" : ", unlinked") << ", channel " << c
                            << ", sample " << done + i << ": " << actual[c] << " for " << expected[c];
                }
                done += block;
            }
        }
    }
}

// The trace comparison itself: one intermediate of one sample put one unit
// in the last place off is found at that sample, although the float gains
// of the whole run still agree with the reference's; in either channel, on
// the two-lane path as on a channel's own step.
TEST(FastGainComputer, TheTraceComparisonFindsALastBitError) {
    const dvq::GainSlot slots[] = {dvq::kReleaseReductionTerm, dvq::kReleaseStep, dvq::kCurveTarget,
                                   dvq::kTarget,   dvq::kTransientCandidate, dvq::kSmoothing,
                                   dvq::kNextGain, dvq::kGateTarget};
    TestRandom random(77);
    const std::size_t frames = 4000;
    TraceCase c;
    makeTraceCase(c, 5, random, frames);  // Limit, no Boost, the gate on
    for (const GainKernels* kernels : gainKernels()) {
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<float>& samples = channel == 0 ? c.left : c.right;
            Detector ref(frames);
            dvq::GainTrace expected;
            dvq::traceChannelGain(ref.d, samples.data(), c.controls, c.rateFactor, frames, expected);
            int missedByTheGains = 0, onTwoLanes = 0;
            for (const dvq::GainSlot slot : slots) {
                long at = 1000;  // the first sample from here on that uses the slot
                while (at < static_cast<long>(frames) && !(expected.samples[at].present & (std::uint64_t{1} << slot)))
                    ++at;
                ASSERT_LT(at, static_cast<long>(frames)) << "slot " << slot << " unused";
                Detector left(frames), right(frames);
                dvq::GainTrace traces[2];
                traces[channel].offSlot = slot;
                traces[channel].offSample = at;
                kernels->traceStereo(left.d, right.d, c.left.data(), c.right.data(), c.controls, c.rateFactor, frames,
                                     traces[0], traces[1]);
                EXPECT_EQ(firstDifference(expected, traces[channel]),
                          "sample " + std::to_string(at) + ", slot " + std::to_string(slot))
                    << kernels->name << ", channel " << channel;
                onTwoLanes += traces[channel].samples[at].twoLane;
                const Detector& fast = channel == 0 ? left : right;
                bool gainsAgree = true;
                for (std::size_t i = 0; i < frames; ++i)
                    gainsAgree = gainsAgree && sameBits(fast.d.gainVector[i], ref.d.gainVector[i]);
                missedByTheGains += gainsAgree;
            }
            EXPECT_GE(missedByTheGains, 6) << "a last-bit error should rarely show in the float gains";
            EXPECT_GT(onTwoLanes, 0) << kernels->name << ", channel " << channel;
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
