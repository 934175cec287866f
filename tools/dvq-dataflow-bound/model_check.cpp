#include "model_check.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/gain_computer.h"

namespace dvq {
namespace {

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// "NAME is VALUE (BITS), computeChannelGain gives VALUE (BITS)", or empty.
std::string compare(const std::string& name, float replayed, float reference) {
    if (bitsOf(replayed) == bitsOf(reference)) return {};
    char text[160];
    std::snprintf(text, sizeof text, " is %.9g (0x%08x), computeChannelGain gives %.9g (0x%08x)", replayed,
                  static_cast<unsigned>(bitsOf(replayed)), reference, static_cast<unsigned>(bitsOf(reference)));
    return name + text;
}

}  // namespace

std::string differenceFromReference(const ChannelReplay& replay, const float* samples, int frames,
                                    const EngineControls& controls, double rateFactor) {
    if (frames <= 0) return {};
    if (static_cast<int>(replay.gains.size()) != frames)
        return "the replay has " + std::to_string(replay.gains.size()) + " gains for " + std::to_string(frames) +
               " samples";
    ChannelDetector detector;
    resetDetector(detector);
    detector.gainVector = std::make_unique<float[]>(frames);
    computeChannelGain(detector, samples, controls, rateFactor, frames);
    for (int i = 0; i < frames; ++i) {
        const std::string difference =
            compare("the gain of sample " + std::to_string(i), replay.gains[i], detector.gainVector[i]);
        if (!difference.empty()) return difference;
    }
    const DetectorFields& f = replay.final;
    const std::pair<const char*, std::pair<float, float>> fields[] = {
        {"gateGain", {f.gateGain, detector.gateGain}},
        {"transientWeight", {f.transientWeight, detector.transientWeight}},
        {"prevLevel", {f.prevLevel, detector.prevLevel}},
        {"smoothing", {f.smoothing, detector.smoothing}},
        {"gain", {f.gain, detector.gain}},
        {"prevGain", {f.gain, detector.prevGain}},  // the replay's previous gain is its gain
        {"holdWeight", {f.holdWeight, detector.holdWeight}},
        {"envelope", {f.envelope, detector.envelope}},
    };
    for (const auto& [name, values] : fields) {
        const std::string difference = compare(std::string("the final ") + name, values.first, values.second);
        if (!difference.empty()) return difference;
    }
    return {};
}

}  // namespace dvq
