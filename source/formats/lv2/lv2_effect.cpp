#include "formats/lv2/lv2_effect.h"

#include <algorithm>
#include <cstring>

namespace dvq {
namespace {

// The control values that changed since the last run, all at its first frame.
class PortChanges final : public TimedChanges {
public:
    PortChanges(float* const* ports, float* lastValues) : ports(ports), lastValues(lastValues) {}

    bool peek(TimedChange& change) override {
        for (; next < kNumParameters; ++next) {
            const float* port = ports[lv2ParameterPort(next)];
            // Compared by bits: a NaN written again is no change either.
            if (!port || std::memcmp(port, &lastValues[next], sizeof(float)) == 0) continue;
            change = TimedChange{};
            change.target = next;
            change.value = *port;
            return true;
        }
        return false;
    }
    void take() override {
        if (next < kNumParameters) lastValues[next] = *ports[lv2ParameterPort(next)];
        ++next;
    }

private:
    float* const* ports;
    float* lastValues;
    int next = 0;
};

}  // namespace

Lv2Effect::Lv2Effect(double rate, int maxBlockLength)
    : sampleRate(rate), maxFrames(maxBlockLength > 0 ? maxBlockLength : kLv2DefaultMaxBlockLength) {
    for (int i = 0; i < kNumParameters; ++i) lastValues[i] = parameterInfo(i).defaultValue;
}

void Lv2Effect::connectPort(std::uint32_t port, void* data) {
    if (port < kLv2PortCount) ports[port] = static_cast<float*>(data);
}

// The buffers are made here, where the host allows allocation; the channels
// are worked out at the first run, from the control values then in force.
// Should the buffers fail, runs write silence until an activation succeeds.
void Lv2Effect::activate() {
    if (instance.isActive()) instance.deactivate();
    if (instance.activate(sampleRate, static_cast<std::uint32_t>(maxFrames), false)) instance.startProcessing();
}

void Lv2Effect::deactivate() { instance.deactivate(); }

void Lv2Effect::run(std::uint32_t frames) {
    PortChanges changes(ports, lastValues);
    float* outputs[2] = {ports[kLv2OutputLeft], ports[kLv2OutputRight]};
    if (!instance.isActive()) {  // its buffers could not be made
        for (float* output : outputs)
            if (output) std::fill_n(output, frames, 0.0f);
        instance.flush(changes);
    } else {
        // A NULL input reads as silence; a NULL output is not written.
        float* inputs[2] = {ports[kLv2InputLeft], ports[kLv2InputRight]};
        instance.process(inputs, outputs, frames, changes);
    }
    writeMeters(frames);
}

// The run's readings join the meters' hold window.
void Lv2Effect::writeMeters(std::uint32_t frames) {
    const HeldMeters shown = instance.takeHeldMeters(frames);
    if (ports[kLv2GainReduction]) *ports[kLv2GainReduction] = shown.minGain;
    if (ports[kLv2OutputPeak]) *ports[kLv2OutputPeak] = shown.outputPeak;
    if (ports[kLv2Clip]) *ports[kLv2Clip] = shown.clipped ? 1.0f : 0.0f;
}

}  // namespace dvq
