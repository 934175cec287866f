// The LV2 port layout: the audio pins, the parameters of the first state
// version in table order, the meters, then any parameter a later version
// added, so that a port keeps its index for good. The description the
// bundle carries is written from these.
#pragma once

#include <cstdint>

#include "plugin/parameters.h"

namespace dvq {

constexpr const char* kLv2PluginUri = "urn:gmk-5804-dvq:lv2";
constexpr const char* kLv2BinaryName = "Gmk-5804-DVQ.so";
constexpr const char* kLv2UiUri = "urn:gmk-5804-dvq:lv2#ui";
constexpr const char* kLv2UiBinaryName = "Gmk-5804-DVQ_ui.so";

constexpr std::uint32_t kLv2InputLeft = 0;
constexpr std::uint32_t kLv2InputRight = 1;
constexpr std::uint32_t kLv2OutputLeft = 2;
constexpr std::uint32_t kLv2OutputRight = 3;
constexpr std::uint32_t kLv2FirstParameter = 4;
constexpr std::uint32_t kLv2FirstParameters = static_cast<std::uint32_t>(parametersInVersion(1));
constexpr std::uint32_t kLv2GainReduction = kLv2FirstParameter + kLv2FirstParameters;  // smallest gain, linear
constexpr std::uint32_t kLv2OutputPeak = kLv2GainReduction + 1;  // largest output magnitude, linear
constexpr std::uint32_t kLv2Clip = kLv2GainReduction + 2;        // 1 when a block clipped
constexpr std::uint32_t kLv2PortCount = kLv2FirstParameter + kNumParameters + 3;
static_assert(kLv2GainReduction == 12 && kLv2Clip == 14, "the meter ports keep their indices");

// A parameter's port.
constexpr std::uint32_t lv2ParameterPort(int parameter) {
    return parameter < static_cast<int>(kLv2FirstParameters) ? kLv2FirstParameter + parameter
                                                             : kLv2Clip + 1 + (parameter - kLv2FirstParameters);
}
// The parameter a port carries, or -1.
constexpr int lv2PortParameter(std::uint32_t port) {
    for (int i = 0; i < kNumParameters; ++i)
        if (lv2ParameterPort(i) == port) return i;
    return -1;
}

// The meter ports' symbols, in port order from kLv2GainReduction.
constexpr const char* kLv2MeterSymbols[] = {"gain_reduction", "output_peak", "clip"};

// Frames a run may bring when the host announces no maximum.
constexpr int kLv2DefaultMaxBlockLength = 4096;

}  // namespace dvq
