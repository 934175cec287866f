// The LV2 port layout: the audio pins, the eight parameters in table order,
// then the meters. The description the bundle carries is written from these.
#pragma once

#include <cstdint>

#include "engine/engine_records.h"

namespace dvq {

constexpr const char* kLv2PluginUri = "urn:gmk-5804-dvq:lv2";
constexpr const char* kLv2BinaryName = "Gmk-5804-DVQ.so";
constexpr const char* kLv2UiUri = "urn:gmk-5804-dvq:lv2#ui";
constexpr const char* kLv2UiBinaryName = "Gmk-5804-DVQ_ui.so";

enum Lv2Port : std::uint32_t {
    kLv2InputLeft = 0,
    kLv2InputRight,
    kLv2OutputLeft,
    kLv2OutputRight,
    kLv2FirstParameter,  // parameter i is port kLv2FirstParameter + i
    kLv2GainReduction = kLv2FirstParameter + kNumParameters,  // the meter's smallest gain, linear
    kLv2OutputPeak,                                            // largest output magnitude, linear
    kLv2Clip,                                                  // 1 when a block clipped
    kLv2PortCount
};

// The meter ports' symbols, in port order from kLv2GainReduction.
constexpr const char* kLv2MeterSymbols[] = {"gain_reduction", "output_peak", "clip"};

// Frames a run may bring when the host announces no maximum.
constexpr int kLv2DefaultMaxBlockLength = 4096;

}  // namespace dvq
