#include "engine/dynamics_engine.h"

#include <algorithm>
#include <memory>

#include "engine/fast_gain_computer.h"
#include "engine/gain_computer.h"
#include "engine/meter_scale.h"
#include "engine/sample_kernels.h"

namespace dvq {

DynamicsEngine::DynamicsEngine() : kernels(&fastestKernels()), gainKernels(&fastestGainKernels()) {
    MeterScale::acquire();
    mapParameters();
}

DynamicsEngine::~DynamicsEngine() {
    MeterScale::release();
    freeBuffers();
}

void DynamicsEngine::setSampleRate(double sampleRate) {
    sampleRateFactor = 44100.0 / sampleRate;
    mapParameters();
    clearBuffers();
}

// Every new buffer exists before any old one is given up: when memory runs
// out, std::bad_alloc leaves the engine with its previous buffers and length.
void DynamicsEngine::allocateBuffers(int frames) {
    const std::size_t size = static_cast<std::size_t>(frames) + kSpareFrames;
    std::unique_ptr<float[]> gains[2] = {std::make_unique<float[]>(size), std::make_unique<float[]>(size)};
    std::unique_ptr<float[]> left = std::make_unique<float[]>(size);
    std::unique_ptr<float[]> right = std::make_unique<float[]>(size);
    for (int channel = 0; channel < 2; ++channel) detectors[channel].gainVector.swap(gains[channel]);
    controls.scratchLeft.swap(left);
    controls.scratchRight.swap(right);
    bufferFrames = frames;
    buffersAllocated = 1;
    clearBuffers();
}

void DynamicsEngine::clearBuffers() {
    if (buffersAllocated != 1) return;
    std::fill_n(controls.scratchLeft.get(), bufferFrames, 0.0f);
    std::fill_n(controls.scratchRight.get(), bufferFrames, 0.0f);
    for (ChannelDetector& detector : detectors) std::fill_n(detector.gainVector.get(), bufferFrames, 1.0f);
}

void DynamicsEngine::freeBuffers() {
    controls.scratchLeft.reset();
    controls.scratchRight.reset();
    for (ChannelDetector& detector : detectors) detector.gainVector.reset();
    buffersAllocated = 0;
}

void DynamicsEngine::resetEngine(int frames) {
    if (buffersAllocated == 1)
        clearBuffers();
    else
        allocateBuffers(frames);
    for (ChannelDetector& detector : detectors) resetDetector(detector);
    minGain = 1.0f;
    outputPeak = 0.0f;
    clipHold = 0;
    meterResetsDone = meterResetsAsked.load();  // what a pending reset asked for is done
    mapParameters();
    running = 1;
}

void DynamicsEngine::resume(const ChannelLayout& channels, int frames) {
    resetEngine(frames);
    running = 0;
    configuration.set(channels);
    running = 1;
}

// Relaxed words: a reader may, for one frame, see the counters agree before
// it sees the reset words themselves; a meter then shows one stale frame.
EngineMeterReadings DynamicsEngine::meterReadings() const {
    EngineMeterReadings readings;
    if (meterResetsAsked.load() != meterResetsDone.load()) return readings;
    readings.minGain = minGain;
    readings.outputPeak = outputPeak;
    readings.clipHold = clipHold;
    return readings;
}

void DynamicsEngine::performRequestedMeterReset() {
    const std::int32_t asked = meterResetsAsked.load();
    if (asked == meterResetsDone.load()) return;
    minGain = 1.0f;
    outputPeak = 0.0f;
    clipHold = -1;
    meterResetsDone = asked;
}

void DynamicsEngine::suspend() {
    minGain = 1.0f;
    outputPeak = 0.0f;
    running = 0;
}

}  // namespace dvq
