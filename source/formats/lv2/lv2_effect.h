// One LV2 instance: the engine, the ports the host connected, and the
// values last seen on the control ports.
#pragma once

#include "engine/dynamics_engine.h"
#include "formats/lv2/lv2_ports.h"
#include "plugin/meter_hold.h"

namespace dvq {

class Lv2Effect {
public:
    // sampleRate must lie in 2 kHz to 10 MHz; maxBlockLength as the host
    // announced it, or 0 when it did not.
    Lv2Effect(double sampleRate, int maxBlockLength);

    void connectPort(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t frames);
    void deactivate();

    static bool acceptsSampleRate(double sampleRate) { return sampleRate >= 2000.0 && sampleRate <= 1.0e7; }

private:
    // Stores and maps the control values that changed since the last run.
    void takeControlValues();
    void writeMeters(std::uint32_t frames);


    DynamicsEngine engine;
    int bufferFrames;
    float* ports[kLv2PortCount] = {};
    float lastValues[kNumParameters];
    bool startPending = false;  // the first run after activate starts processing
    MeterHold meters;  // hosts read the meter ports less often than every run
};

}  // namespace dvq
