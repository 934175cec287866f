// The host-agnostic dynamics engine: parameter values in, mapped controls,
// per-channel detectors, block processing and meter words. The plug-in class
// owns one and forwards the host's requests to it.
#pragma once

#include "engine/engine_records.h"
#include "engine/relaxed_word.h"

namespace dvq {

class DynamicsEngine {
public:
    static constexpr int kDefaultBufferLength = 1024;

    DynamicsEngine();   // registers with the process-wide meter scale
    ~DynamicsEngine();  // and leaves it again

    DynamicsEngine(const DynamicsEngine&) = delete;
    DynamicsEngine& operator=(const DynamicsEngine&) = delete;

    float parameter(int index) const { return controls.params[index]; }
    // Stores a value without re-deriving the mapped controls.
    void storeParameter(int index, float value) { controls.params[index] = value; }
    // Re-derives drive, make-up gain and the switches from params.
    void mapParameters();

    // Stops block processing and puts the level meters at rest.
    void suspend();

    // Processes nothing unless the engine is running.
    void processBlock(float** inputs, float** outputs, int frames);

    const EngineControls& engineControls() const { return controls; }
    const ChannelDetector& detector(int channel) const { return detectors[channel]; }
    int bufferLength() const { return bufferFrames; }
    double rateFactor() const { return sampleRateFactor; }
    bool isRunning() const { return running.load() == 1; }
    bool hasBuffers() const { return buffersAllocated == 1; }

    // Meter words, written by the audio thread and read and reset by the editor.
    SharedFloat minGain{1.0f};    // smallest gain since the last reset
    SharedFloat outputPeak{0.0f}; // largest output magnitude since the last reset
    SharedInt clipHold{0};        // clip LED hold counter

private:
    EngineControls controls;
    ChannelDetector detectors[2];
    int bufferFrames = kDefaultBufferLength;
    double sampleRateFactor = 1.0;  // 44100 / sample rate
    SharedInt running{0};
    int buffersAllocated = 0;
};

}  // namespace dvq
