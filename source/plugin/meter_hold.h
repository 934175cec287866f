// Meter readings held for hosts that read a plug-in's meter outputs at their
// own rate, skipping blocks: each block's readings join a hold window of a
// tenth of a second, and the outputs show that window together with the one
// before it, so every reading stays visible for 100 to 200 ms.
#pragma once

#include <cstdint>

#include "plugin/meter_readings.h"

namespace dvq {

class MeterHold {
public:
    struct Shown {
        float minGain = 1.0f;
        float outputPeak = 0.0f;
        bool clipped = false;
        void include(const Shown& other);
    };

    explicit MeterHold(double sampleRate = 44100.0);
    void restart();
    // One block's readings; what the outputs show after it.
    Shown add(const MeterReadings& readings, std::uint32_t frames);

private:
    Shown thisWindow, lastWindow;
    std::int64_t windowFrames;
    std::int64_t framesLeft;
};

}  // namespace dvq
