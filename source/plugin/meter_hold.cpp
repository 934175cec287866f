#include "plugin/meter_hold.h"

namespace dvq {

void MeterHold::Shown::include(const Shown& other) {
    if (other.minGain < minGain) minGain = other.minGain;
    if (other.outputPeak > outputPeak) outputPeak = other.outputPeak;
    clipped = clipped || other.clipped;
}

MeterHold::MeterHold(double sampleRate)
    : windowFrames(static_cast<std::int64_t>(sampleRate / 10.0) + 1), framesLeft(windowFrames) {}

void MeterHold::restart() {
    thisWindow = lastWindow = Shown{};
    framesLeft = windowFrames;
}

MeterHold::Shown MeterHold::add(const MeterReadings& readings, std::uint32_t frames) {
    thisWindow.include({readings.minGain, readings.outputPeak, readings.clipHold > 0});
    Shown shown = lastWindow;
    shown.include(thisWindow);
    framesLeft -= frames;
    if (framesLeft <= 0) {
        lastWindow = thisWindow;
        thisWindow = Shown{};
        framesLeft = windowFrames;
    }
    return shown;
}

}  // namespace dvq
