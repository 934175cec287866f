// The ten factory programs as CLAP presets: a preset-discovery provider that
// lists them inside the module (location kind PLUGIN, load keys "0" to "9"),
// and the key an instance's preset-load receives.
#pragma once

#include "formats/clap/clap_abi.h"

namespace dvq {

const clap_preset_discovery_factory* clapPresetDiscoveryFactory();

// The program a preset-load location and key name, or -1.
int clapPresetProgram(std::uint32_t locationKind, const char* location, const char* loadKey);

}  // namespace dvq
