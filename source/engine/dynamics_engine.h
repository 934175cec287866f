// The host-agnostic dynamics engine: parameter values in, mapped controls,
// per-channel detectors, block processing and meter words. The plug-in class
// owns one and forwards the host's requests to it.
#pragma once

#include "engine/channel_configuration.h"
#include "engine/engine_records.h"
#include "engine/meter_readings.h"
#include "engine/relaxed_word.h"

namespace dvq {

struct SampleKernels;
struct GainKernels;

class DynamicsEngine {
public:
    static constexpr int kDefaultBufferLength = 1024;
    static constexpr int kSpareFrames = 10;  // every per-block buffer holds this many more

    // Registers with the process-wide meter scale and picks the sample
    // kernels and the gain computer's build for this processor.
    DynamicsEngine();
    ~DynamicsEngine();  // leaves the meter scale again

    DynamicsEngine(const DynamicsEngine&) = delete;
    DynamicsEngine& operator=(const DynamicsEngine&) = delete;

    float parameter(int index) const { return controls.params[index]; }
    // Stores a value without re-deriving the mapped controls.
    void storeParameter(int index, float value) { controls.params[index] = value; }
    // Re-derives drive, make-up gain and the switches from params.
    void mapParameters();

    // Lifecycle requests; never called while a block is processed.
    void setSampleRate(double sampleRate);  // sampleRate must be finite and positive
    // Buffers of frames (+ spare) each, cleared; on std::bad_alloc the
    // previous buffers and length stay.
    void allocateBuffers(int frames);
    void clearBuffers();
    void freeBuffers();
    // Resets the detectors and meters and starts processing with the given
    // channels; buffers of frames are allocated first if there are none yet.
    void resume(const ChannelLayout& channels, int frames);
    // Stops block processing and puts the level meters at rest.
    void suspend();

    // The host's block, processed in pieces that fit the buffers. Overwrites
    // the active outputs; does nothing unless running.
    void processReplacing(float** inputs, float** outputs, int frames);

    const EngineControls& engineControls() const { return controls; }
    const ChannelDetector& detector(int channel) const { return detectors[channel]; }
    const ChannelConfiguration& channels() const { return configuration; }
    // The configuration in force, for a format that adjusts it between blocks.
    ChannelConfiguration& channels() { return configuration; }
    int bufferLength() const { return bufferFrames; }
    double rateFactor() const { return sampleRateFactor; }
    bool isRunning() const { return running.load() == 1; }
    bool hasBuffers() const { return buffersAllocated == 1; }

    // Meter words, written by the audio thread and by the lifecycle requests.
    SharedFloat minGain{1.0f};    // smallest gain since the last reset
    SharedFloat outputPeak{0.0f}; // largest output magnitude since the last reset
    SharedInt clipHold{0};        // 10 after a clip, 0 after a resume, -1 after a reader's reset

    // The meter handover: a reader asks for a reset and the audio thread
    // performs it at its next block, so that only the audio thread and the
    // lifecycle requests write the meter words. Until then the readings are
    // those of a fresh reset.
    EngineMeterReadings meterReadings() const;
    void requestMeterReset() { meterResetsAsked = meterResetsAsked.load() + 1; }
    // On the audio thread, at the start of a block: the reset asked for, if any.
    void performRequestedMeterReset();

private:
    void resetEngine(int frames);
    // One piece of at most bufferLength frames.
    void processBlock(const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight,
                      int frames);

    const SampleKernels* kernels;    // chosen once, so that the audio thread only calls them
    const GainKernels* gainKernels;  // the same
    EngineControls controls;
    ChannelDetector detectors[2];
    ChannelConfiguration configuration;
    int bufferFrames = kDefaultBufferLength;
    double sampleRateFactor = 1.0;  // 44100 / sample rate
    SharedInt running{0};
    // Each written by one side only: the reader counts its requests, the
    // audio thread (or a resume) the last one it performed.
    SharedInt meterResetsAsked{0};
    SharedInt meterResetsDone{0};
    int buffersAllocated = 0;
};

}  // namespace dvq
