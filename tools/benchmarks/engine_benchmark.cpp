// Cost of the gain computer and of a whole host block, in time per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/dynamics_effect.h"
#include "engine/gain_computer.h"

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

// A stereo host block through the effect, per program.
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

}  // namespace

BENCHMARK_MAIN();
