// Cost of the gain computer, of the sample kernels around it and of a whole
// host block, in time per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <vector>

#include "engine/dynamics_engine.h"
#include "formats/vst2/vst2_effect.h"
#include "engine/fast_gain_computer.h"
#include "engine/gain_computer.h"
#include "engine/sample_kernels.h"

namespace {

VstIntPtr VSTCALLBACK silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

std::vector<float> testSignal(int frames, float phase) {
    std::vector<float> signal(frames);
    for (int i = 0; i < frames; ++i) {
        const float envelope = 0.5f + 0.5f * std::sin(0.0007f * static_cast<float>(i) + phase);
        signal[i] = envelope * std::sin(0.031f * static_cast<float>(i) + phase);
    }
    return signal;
}

void reportPerFrame(benchmark::State& state, int frames) {
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(frames),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// One channel, "Comp" with "Boost" and the gate on (the longest path).
void computeChannelGainBench(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    dvq::EngineControls controls;
    controls.drive = 15.04f;
    controls.boostSwitch = 1.0f;
    controls.gateSwitch = 1.0f;
    dvq::ChannelDetector detector;
    dvq::resetDetector(detector);
    detector.gainVector.reset(new float[frames]);
    const std::vector<float> signal = testSignal(frames, 0.0f);
    for (auto _ : state) {
        dvq::computeChannelGain(detector, signal.data(), controls, 1.0, frames);
        benchmark::DoNotOptimize(detector.gainVector[frames - 1]);
    }
    reportPerFrame(state, frames);
}
BENCHMARK(computeChannelGainBench)->Arg(64)->Arg(512)->Arg(4096);

// Both channels through the fast path, per stereo frame; program 1's
// settings (Comp, no Boost, no gate) and program 3's (Boost and gate).
void computeStereoGainsBench(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    dvq::EngineControls controls;
    const bool longPath = state.range(1) != 0;
    controls.drive = longPath ? 15.04f : 3.646f;
    controls.boostSwitch = longPath ? 1.0f : 0.0f;
    controls.gateSwitch = longPath ? 1.0f : 0.0f;
    dvq::ChannelDetector left, right;
    dvq::resetDetector(left);
    dvq::resetDetector(right);
    left.gainVector.reset(new float[frames]);
    right.gainVector.reset(new float[frames]);
    const std::vector<float> a = testSignal(frames, 0.0f), b = testSignal(frames, 1.0f);
    for (auto _ : state) {
        dvq::computeStereoGains(left, right, a.data(), b.data(), controls, 1.0, frames);
        benchmark::DoNotOptimize(left.gainVector[frames - 1]);
    }
    reportPerFrame(state, frames);
}
BENCHMARK(computeStereoGainsBench)->ArgNames({"frames", "boost_gate"})->ArgsProduct({{64, 512, 4096}, {0, 1}});

// The stages around the gain computer, per stereo frame as a block runs
// them (both channels' input copies, the link, both channels' outputs), for
// each implementation: 0 plain, 1 SSE2, 2 AVX2 (skipped where missing).
const dvq::SampleKernels* kernelsNumbered(int number) {
    return number == 0 ? &dvq::plainKernels() : number == 1 ? &dvq::sse2Kernels() : dvq::avx2Kernels();
}

struct KernelBlock {
    explicit KernelBlock(int frames)
        : left(testSignal(frames, 0.0f)), right(testSignal(frames, 1.0f)), scratchLeft(frames),
          scratchRight(frames), gainLeft(frames), gainRight(frames), outLeft(frames), outRight(frames) {
        for (int i = 0; i < frames; ++i) {
            gainLeft[i] = 0.3f + 0.7f * std::fabs(left[i]);
            gainRight[i] = 0.3f + 0.7f * std::fabs(right[i]);
        }
    }
    std::vector<float> left, right, scratchLeft, scratchRight, gainLeft, gainRight, outLeft, outRight;
};

void sampleKernelBench(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const dvq::SampleKernels* kernels = kernelsNumbered(static_cast<int>(state.range(1)));
    if (!kernels) {
        state.SkipWithError("not run by this processor");
        return;
    }
    const int stage = static_cast<int>(state.range(2));
    KernelBlock b(frames);
    const std::vector<float> gainLeft = b.gainLeft, gainRight = b.gainRight;
    for (auto _ : state) {
        if (stage == 0) {
            kernels->copyFlushed(b.left.data(), b.scratchLeft.data(), frames);
            kernels->copyFlushed(b.right.data(), b.scratchRight.data(), frames);
        } else if (stage == 1) {
            // Fresh gains each time (the copy costs about 0.1 ns a frame):
            // linked ones are mostly equal, which would flatter a branch.
            std::copy(gainLeft.begin(), gainLeft.end(), b.gainLeft.begin());
            std::copy(gainRight.begin(), gainRight.end(), b.gainRight.begin());
            kernels->linkGains(b.gainLeft.data(), b.gainRight.data(), frames);
        } else {
            dvq::BlockMeters meters;
            kernels->applyGains(gainLeft.data(), b.left.data(), 1.7, b.outLeft.data(), frames, meters);
            kernels->applyGains(gainRight.data(), b.right.data(), 1.7, b.outRight.data(), frames, meters);
            benchmark::DoNotOptimize(meters);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(kernels->name);
    reportPerFrame(state, frames);
}
BENCHMARK(sampleKernelBench)
    ->ArgNames({"frames", "kernels", "stage"})
    ->ArgsProduct({{64, 512}, {0, 1, 2}, {0, 1, 2}});

// The latency of one sample's carried chain as the recursion is written:
// three divisions, a square root, the float round trips and the multiplies
// and adds between them, each waiting for the one before.
void carriedChainBench(benchmark::State& state) {
    double gain = 0.6, envelope = 2.0, weight = 0.3;
    const double A = 1.7, D = 0.01;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const double U = 1.0 / (1000.0 * ((1.0 - gain) * (1.0 - gain)) * (A / envelope) / (D + 1.0) + 1.0);
            envelope = static_cast<float>(envelope - (envelope - A) * U * 0.2 * (1.01 - gain) * 0.001);
            const double t = std::sqrt(envelope > 1.0 ? 1.0 / envelope : 1.0);
            const double r = static_cast<float>(t) / gain;
            const double m = 1.0 - r * (r + 1.0) * 0.5;
            weight = static_cast<float>(weight * 0.99 + m * m * m * m * 1e-3);
            const double smoothing = static_cast<float>(weight + (1.0 - weight) * 0.02);
            double next = gain + smoothing * (t - gain);
            if (next < static_cast<float>(t)) next = static_cast<float>(t);
            gain = static_cast<float>(next);
        }
        benchmark::DoNotOptimize(gain);
    }
    state.counters["per_sample"] =
        benchmark::Counter(1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(carriedChainBench);

// A stereo host block through the effect's entry, per program.
void processReplacingBench(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    AudioEffect* effect = dvq::createEffectInstance(silentHost);
    AEffect* record = effect->getAeffect();
    record->dispatcher(record, effSetProgram, 0, state.range(1), nullptr, 0.0f);
    record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    record->dispatcher(record, effSetBlockSize, 0, frames, nullptr, 0.0f);
    record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> left = testSignal(frames, 0.0f), right = testSignal(frames, 1.0f);
    std::vector<float> outLeft(frames), outRight(frames);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (auto _ : state) {
        record->processReplacing(record, inputs, outputs, frames);
        benchmark::DoNotOptimize(outLeft[frames - 1]);
    }
    reportPerFrame(state, frames);
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(processReplacingBench)
    ->ArgNames({"frames", "program"})
    ->ArgsProduct({{64, 512, 4096}, {1, 3}});

// What the host entry's guards cost: the same block through the virtual
// call directly (no guard), through the AEffect entry with the host rounding
// to nearest (one MXCSR read), and through it with the host rounding
// downward (the rounding field set and restored around the block).
void entryGuardBench(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const int path = static_cast<int>(state.range(1));
    AudioEffect* effect = dvq::createEffectInstance(silentHost);
    AEffect* record = effect->getAeffect();
    record->dispatcher(record, effSetProgram, 0, 3, nullptr, 0.0f);
    record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    record->dispatcher(record, effSetBlockSize, 0, frames, nullptr, 0.0f);
    record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> left = testSignal(frames, 0.0f), right = testSignal(frames, 1.0f);
    std::vector<float> outLeft(frames), outRight(frames);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    const int hostRounding = std::fegetround();
    if (path == 2) std::fesetround(FE_DOWNWARD);
    for (auto _ : state) {
        if (path == 0)
            effect->processReplacing(inputs, outputs, frames);
        else
            record->processReplacing(record, inputs, outputs, frames);
        benchmark::DoNotOptimize(outLeft[frames - 1]);
    }
    std::fesetround(hostRounding);
    reportPerFrame(state, frames);
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(entryGuardBench)
    ->ArgNames({"frames", "path"})
    ->ArgsProduct({{16, 64, 512}, {0, 1, 2}});

}  // namespace

BENCHMARK_MAIN();
