#include "engine/dynamics_engine.h"

#include <algorithm>

#include "engine/gain_computer.h"
#include "engine/meter_scale.h"

namespace dvq {

DynamicsEngine::DynamicsEngine() {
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

void DynamicsEngine::allocateBuffers(int frames) {
    bufferFrames = frames;
    const std::size_t size = static_cast<std::size_t>(frames) + kSpareFrames;
    for (ChannelDetector& detector : detectors) {
        detector.gainVector.reset(new float[size]);
        std::fill_n(detector.gainVector.get(), frames, 1.0f);
    }
    buffersAllocated = 0;
    controls.scratchLeft.reset(new float[size]);
    controls.scratchRight.reset(new float[size]);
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
    mapParameters();
    running = 1;
}

void DynamicsEngine::resume(ConnectedPins& pins, int frames) {
    resetEngine(frames);
    running = 0;
    configuration.configure(controls.params[kChanMode], controls.params[kChanSelect], pins);
    running = 1;
}

void DynamicsEngine::suspend() {
    minGain = 1.0f;
    outputPeak = 0.0f;
    running = 0;
}

}  // namespace dvq
