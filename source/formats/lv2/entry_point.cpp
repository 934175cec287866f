// The module's one export, lv2_descriptor: the host's calls reach the
// instance through these entries, each under round-to-nearest and none
// letting an exception through.
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>

#include "plugin/entry_guard.h"
#include "formats/lv2/lv2_effect.h"

namespace {

using dvq::Lv2Effect;

// The host's maximum block length from its options, or 0 when it offers none.
int announcedMaxBlockLength(const LV2_Feature* const* features) {
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>(features[i]->data);
        else if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>(features[i]->data);
    }
    if (!map || !options) return 0;
    const LV2_URID maxKey = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalKey = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
    const LV2_URID intType = map->map(map->handle, "http://lv2plug.in/ns/ext/atom#Int");
    int nominal = 0;
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
        if (o->type != intType || o->size != sizeof(std::int32_t) || !o->value) continue;
        const std::int32_t value = *static_cast<const std::int32_t*>(o->value);
        // Beyond 2^22 frames (about 95 s at 44.1 kHz) the buffers could
        // exhaust the host's memory, as VST 2.4 block sizes are limited too.
        if (value <= 0 || value > (1 << 22)) continue;
        if (o->key == maxKey) return value;
        if (o->key == nominalKey) nominal = value;
    }
    return nominal;
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) {
    return dvq::guardedEntry<LV2_Handle>(nullptr, [&]() -> LV2_Handle {
        if (!dvq::PluginInstance::acceptsSampleRate(sampleRate)) return nullptr;
        return new Lv2Effect(sampleRate, announcedMaxBlockLength(features));
    });
}

Lv2Effect& effect(LV2_Handle instance) { return *static_cast<Lv2Effect*>(instance); }

void connectPort(LV2_Handle instance, uint32_t port, void* data) {
    dvq::guardedEntry([&] { effect(instance).connectPort(port, data); });
}

void activate(LV2_Handle instance) {
    dvq::guardedEntry([&] { effect(instance).activate(); });
}

void run(LV2_Handle instance, uint32_t frames) {
    dvq::guardedEntry([&] { effect(instance).run(frames); });
}

void deactivate(LV2_Handle instance) {
    dvq::guardedEntry([&] { effect(instance).deactivate(); });
}

void cleanup(LV2_Handle instance) {
    dvq::guardedEntry([&] { delete static_cast<Lv2Effect*>(instance); });
}

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor descriptor = {dvq::kLv2PluginUri, instantiate, connectPort, activate,
                                   run,                deactivate,  cleanup,     extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
