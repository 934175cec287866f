// The UI module's one export, lv2ui_descriptor. No exception leaves an
// entry; a UI that cannot open its window is refused at instantiate.
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>

#include "formats/lv2/lv2_ui.h"
#include "plugin/entry_guard.h"

namespace {

using dvq::Lv2Ui;

const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features && features[i]; ++i)
        if (features[i]->URI && std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
    return nullptr;
}

void touchThrough(void* handle, std::uint32_t port, bool grabbed) {
    const auto* touch = static_cast<const LV2UI_Touch*>(handle);
    touch->touch(touch->handle, port, grabbed);
}

int resizeThrough(void* handle, int width, int height) {
    const auto* resize = static_cast<const LV2UI_Resize*>(handle);
    return resize->ui_resize(resize->handle, width, height);
}

// Each option of a list ended by a zeroed one, as the instantiate's feature
// and the options interface bring them: the scale factor is taken, anything
// else answered as the options extension answers it.
std::uint32_t takeOptions(Lv2Ui& ui, const LV2_Options_Option* options) {
    const Lv2Ui::HostLink& keys = ui.link();
    std::uint32_t status = LV2_OPTIONS_SUCCESS;
    for (const LV2_Options_Option* o = options; o && (o->key != 0 || o->value != nullptr); ++o) {
        if (keys.scaleFactorKey == 0 || o->key != keys.scaleFactorKey) {
            status |= LV2_OPTIONS_ERR_BAD_KEY;
        } else if (o->context != LV2_OPTIONS_INSTANCE) {
            status |= LV2_OPTIONS_ERR_BAD_SUBJECT;
        } else {
            float factor = 0.0f;
            const bool isFloat = o->type == keys.floatType && o->size == sizeof factor && o->value;
            if (isFloat) std::memcpy(&factor, o->value, sizeof factor);
            if (!isFloat || !ui.setScaleFactor(factor)) status |= LV2_OPTIONS_ERR_BAD_VALUE;
        }
    }
    return status;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    return dvq::guardedEntry<LV2UI_Handle>(nullptr, [&]() -> LV2UI_Handle {
        if (!pluginUri || std::strcmp(pluginUri, dvq::kLv2PluginUri) != 0 || !widget) return nullptr;
        void* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
        if (!parent) return nullptr;  // the panel lives in a window of the host's
        Lv2Ui::HostLink link;
        link.write = write;
        link.controller = controller;
        if (const auto* touch = static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch));
            touch && touch->touch) {
            link.touch = touchThrough;
            link.touchHandle = const_cast<LV2UI_Touch*>(touch);
        }
        if (const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
            resize && resize->ui_resize) {
            link.resize = resizeThrough;
            link.resizeHandle = const_cast<LV2UI_Resize*>(resize);
        }
        if (const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
            map && map->map) {
            link.scaleFactorKey = map->map(map->handle, LV2_UI__scaleFactor);
            link.floatType = map->map(map->handle, "http://lv2plug.in/ns/ext/atom#Float");
        }
        auto ui = std::make_unique<Lv2Ui>(link);
        // The window opens at the host's size.
        takeOptions(*ui, static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options)));
        if (!ui->open(parent)) return nullptr;
        *widget = ui->widget();
        return ui.release();
    });
}

// A host may call with a null handle: jalv.gtk3 1.6.6 sends port events
// through a UI whose window its user has just closed. Such a call is ignored.
void cleanup(LV2UI_Handle handle) {
    if (!handle) return;
    dvq::guardedEntry([&] { delete static_cast<Lv2Ui*>(handle); });
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    if (!handle || protocol != 0 || size != sizeof(float) || !buffer) return;  // only control values come here
    float value;
    std::memcpy(&value, buffer, sizeof value);
    dvq::guardedEntry([&] { static_cast<Lv2Ui*>(handle)->portEvent(port, value); });
}

int idle(LV2UI_Handle handle) {
    if (!handle) return 1;
    return dvq::guardedEntry(1, [&] { return static_cast<Lv2Ui*>(handle)->idle(); });
}

const LV2UI_Idle_Interface idleInterface = {idle};

// The options interface: the host may give a new scale factor at any time
// on its UI thread, and read back the one in force.
uint32_t setOptions(LV2_Handle handle, const LV2_Options_Option* options) {
    if (!handle) return LV2_OPTIONS_ERR_UNKNOWN;
    return dvq::guardedEntry<uint32_t>(LV2_OPTIONS_ERR_UNKNOWN,
                                       [&] { return takeOptions(*static_cast<Lv2Ui*>(handle), options); });
}

uint32_t getOptions(LV2_Handle handle, LV2_Options_Option* options) {
    if (!handle) return LV2_OPTIONS_ERR_UNKNOWN;
    return dvq::guardedEntry<uint32_t>(LV2_OPTIONS_ERR_UNKNOWN, [&] {
        const Lv2Ui& ui = *static_cast<const Lv2Ui*>(handle);
        const Lv2Ui::HostLink& keys = ui.link();
        uint32_t status = LV2_OPTIONS_SUCCESS;
        for (LV2_Options_Option* o = options; o && o->key != 0; ++o) {
            if (keys.scaleFactorKey == 0 || o->key != keys.scaleFactorKey || ui.scaleFactor() == 0.0f) {
                status |= LV2_OPTIONS_ERR_BAD_KEY;
            } else if (o->context != LV2_OPTIONS_INSTANCE) {
                status |= LV2_OPTIONS_ERR_BAD_SUBJECT;
            } else {
                o->size = sizeof(float);
                o->type = keys.floatType;
                o->value = &ui.scaleFactor();
            }
        }
        return status;
    });
}

const LV2_Options_Interface optionsInterface = {getOptions, setOptions};

const void* extensionData(const char* uri) {
    if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    if (uri && std::strcmp(uri, LV2_OPTIONS__interface) == 0) return &optionsInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor = {dvq::kLv2UiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
