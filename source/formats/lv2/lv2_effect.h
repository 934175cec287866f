// One LV2 instance: the plug-in instance behind the ports the host
// connected, and the control values last seen on them.
#pragma once

#include <cstdint>

#include "formats/lv2/lv2_ports.h"
#include "plugin/plugin_instance.h"

namespace dvq {

class Lv2Effect {
public:
    // sampleRate as the instance accepts it; maxBlockLength as the host
    // announced it, or 0 when it did not.
    Lv2Effect(double sampleRate, int maxBlockLength);

    void connectPort(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t frames);
    void deactivate();

private:
    void writeMeters(std::uint32_t frames);

    // LV2's ports carry the values VST 2.4 hosts set, read the same way.
    PluginInstance instance{SteppedValues::Truncated};
    double sampleRate;
    int maxFrames;
    float* ports[kLv2PortCount] = {};
    float lastValues[kNumParameters];
};

}  // namespace dvq
