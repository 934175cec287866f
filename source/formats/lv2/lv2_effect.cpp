#include "formats/lv2/lv2_effect.h"

#include <algorithm>

#include "plugin/channel_choice.h"
#include "plugin/parameters.h"

namespace dvq {

Lv2Effect::Lv2Effect(double sampleRate, int maxBlockLength)
    : bufferFrames(maxBlockLength > 0 ? maxBlockLength : kLv2DefaultMaxBlockLength),
      meters(sampleRate) {
    engine.setSampleRate(sampleRate);
    for (int i = 0; i < kNumParameters; ++i) {
        lastValues[i] = parameterInfo(i).defaultValue;
        engine.storeParameter(i, lastValues[i]);
    }
    engine.mapParameters();
}

void Lv2Effect::connectPort(std::uint32_t port, void* data) {
    if (port < kLv2PortCount) ports[port] = static_cast<float*>(data);
}

// The buffers are made here, where the host allows allocation; the channels
// are worked out at the first run, from the control values then in force.
void Lv2Effect::activate() {
    if (!engine.hasBuffers() || engine.bufferLength() != bufferFrames) engine.allocateBuffers(bufferFrames);
    startPending = true;
    meters.restart();
}

void Lv2Effect::deactivate() {
    engine.suspend();
    startPending = false;
}

void Lv2Effect::run(std::uint32_t frames) {
    takeControlValues();
    // Without buffers (their allocation failed at activate) nothing starts:
    // the engine would allocate them here.
    if (startPending && engine.hasBuffers()) {
        startPending = false;
        const ChannelLayout channels =
            channelLayoutForStereoHost(engine.parameter(kChanMode), engine.parameter(kChanSelect));
        engine.resume(channels, bufferFrames);
    }
    if (!engine.isRunning()) {
        for (std::uint32_t port : {kLv2OutputLeft, kLv2OutputRight})
            if (ports[port]) std::fill_n(ports[port], frames, 0.0f);
    } else if (ports[kLv2InputLeft] && ports[kLv2InputRight] && ports[kLv2OutputLeft] && ports[kLv2OutputRight]) {
        float* inputs[2] = {ports[kLv2InputLeft], ports[kLv2InputRight]};
        float* outputs[2] = {ports[kLv2OutputLeft], ports[kLv2OutputRight]};
        // Longer runs than the buffers are processed in pieces by the engine.
        engine.processReplacing(inputs, outputs, static_cast<int>(frames));
    }
    writeMeters(frames);
}

// Each changed value is stored and mapped as a VST 2.4 setParameter does, so
// that a value gives the same bits in both formats.
void Lv2Effect::takeControlValues() {
    for (int i = 0; i < kNumParameters; ++i) {
        const float* port = ports[kLv2FirstParameter + i];
        if (!port || *port == lastValues[i]) continue;
        lastValues[i] = *port;
        engine.storeParameter(i, lastValues[i]);
        engine.mapParameters();
    }
}

// The run's readings join the meters' hold window; see MeterHold.
void Lv2Effect::writeMeters(std::uint32_t frames) {
    const MeterReadings readings = engine.meterReadings();
    engine.requestMeterReset();
    const MeterHold::Shown shown = meters.add(readings, frames);
    if (ports[kLv2GainReduction]) *ports[kLv2GainReduction] = shown.minGain;
    if (ports[kLv2OutputPeak]) *ports[kLv2OutputPeak] = shown.outputPeak;
    if (ports[kLv2Clip]) *ports[kLv2Clip] = shown.clipped ? 1.0f : 0.0f;
}

}  // namespace dvq
