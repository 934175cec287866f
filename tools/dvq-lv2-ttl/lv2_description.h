// The LV2 bundle's Turtle files, written from the parameter table, the
// program bank and the adapter's port layout, so nothing is kept twice.
#pragma once

#include <string>

namespace dvq {

std::string lv2ManifestTtl();     // manifest.ttl: the plug-in, its UI and its presets
std::string lv2PluginTtl();       // Gmk-5804-DVQ.ttl: ports and features
std::string lv2UiTtl();           // Gmk-5804-DVQ_ui.ttl: the X11 UI and what it needs
std::string lv2PresetsTtl();      // presets.ttl: the ten factory programs

}  // namespace dvq
