// The built LV2 module opened as a host opens it, and the host features a
// host that announces its longest block gives.
#pragma once

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>
#include <vector>

// The LV2 module, opened once per test program.
inline const LV2_Descriptor* lv2Descriptor() {
    static void* library = dlopen(DVQ_LV2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    using Entry = const LV2_Descriptor* (*)(uint32_t);
    static Entry entry = reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor"));
    return entry ? entry(0) : nullptr;
}

// A urid:map handing out one number per URI, and options announcing the
// maximum block length.
class Lv2HostFeatures {
public:
    explicit Lv2HostFeatures(std::int32_t maxBlock) : maxBlockLength(maxBlock) {
        map.handle = this;
        map.map = [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
            auto& uris = static_cast<Lv2HostFeatures*>(handle)->uris;
            for (std::size_t i = 0; i < uris.size(); ++i)
                if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
            uris.emplace_back(uri);
            return static_cast<LV2_URID>(uris.size());
        };
        options[0] = {LV2_OPTIONS_INSTANCE, 0, map.map(this, LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
                      map.map(this, LV2_ATOM__Int), &maxBlockLength};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    }
    Lv2HostFeatures(const Lv2HostFeatures&) = delete;
    const LV2_Feature* const* list() const { return features; }

private:
    std::int32_t maxBlockLength;
    std::vector<std::string> uris;
    LV2_URID_Map map{};
    LV2_Options_Option options[2];
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    const LV2_Feature* features[3] = {&mapFeature, &optionsFeature, nullptr};
};
