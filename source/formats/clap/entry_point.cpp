// The module's one export, clap_entry, and every function the host calls:
// each runs under round-to-nearest and lets no exception through, answering
// as a refusal would.
#include <atomic>
#include <cstring>
#include <memory>

#include "editor/window_systems/module_instance.h"
#include "formats/clap/clap_abi.h"
#include "formats/clap/clap_editor.h"
#include "formats/clap/clap_effect.h"
#include "formats/clap/clap_identity.h"
#include "formats/clap/clap_parameters.h"
#include "formats/clap/clap_presets.h"
#include "plugin/entry_guard.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"

// The entry is data, not a function. Windows exports it through the
// module's .def file.
#if defined(_WIN32)
#define DVQ_EXPORT
#else
#define DVQ_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
DVQ_EXPORT extern const clap_plugin_entry clap_entry;
}

#if defined(_WIN32)
#include <windows.h>

// The editor loads its window class and bitmaps through the module's handle.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    dvq::moduleInstance = instance;
    return TRUE;
}
#endif

namespace {

using dvq::ClapEditor;
using dvq::ClapEffect;

using dvq::guardedEntry;

ClapEffect& effect(const clap_plugin* plugin) { return ClapEffect::of(plugin); }

// ---- audio-ports and audio-ports-config ----

std::uint32_t CLAP_ABI portCount(const clap_plugin*, bool) { return 1; }

bool CLAP_ABI portInfo(const clap_plugin* plugin, std::uint32_t index, bool isInput, clap_audio_port_info* info) {
    if (index != 0 || !info) return false;
    const bool mono = effect(plugin).isMono();
    *info = clap_audio_port_info{};
    info->id = isInput ? 0 : 1;
    std::strcpy(info->name, isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = mono ? 1 : 2;
    info->port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

const clap_plugin_audio_ports audioPorts = {portCount, portInfo};

std::uint32_t CLAP_ABI configCount(const clap_plugin*) { return 2; }

bool CLAP_ABI configInfo(const clap_plugin*, std::uint32_t index, clap_audio_ports_config* config) {
    if (index > 1 || !config) return false;
    const bool mono = index == 1;
    *config = clap_audio_ports_config{};
    config->id = index;
    std::strcpy(config->name, mono ? "Mono" : "Stereo");
    config->input_port_count = config->output_port_count = 1;
    config->has_main_input = config->has_main_output = true;
    config->main_input_channel_count = config->main_output_channel_count = mono ? 1 : 2;
    config->main_input_port_type = config->main_output_port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    return true;
}

bool CLAP_ABI configSelect(const clap_plugin* plugin, clap_id id) {
    return guardedEntry(false, [&] { return effect(plugin).selectPortConfiguration(id); });
}

const clap_plugin_audio_ports_config audioPortsConfig = {configCount, configInfo, configSelect};

// ---- params ----

std::uint32_t CLAP_ABI paramCount(const clap_plugin*) { return dvq::kNumParameters; }

bool CLAP_ABI paramInfo(const clap_plugin*, std::uint32_t index, clap_param_info* info) {
    if (index >= static_cast<std::uint32_t>(dvq::kNumParameters) || !info) return false;
    dvq::describeClapParameter(static_cast<int>(index), *info);
    return true;
}

bool CLAP_ABI paramValue(const clap_plugin* plugin, clap_id id, double* value) {
    const int parameter = dvq::clapParameterIndex(id);
    if (parameter < 0 || !value) return false;
    return guardedEntry(false, [&] {
        *value = effect(plugin).clapValue(parameter);
        return true;
    });
}

bool CLAP_ABI paramValueText(const clap_plugin*, clap_id id, double value, char* text, std::uint32_t capacity) {
    const int parameter = dvq::clapParameterIndex(id);
    return parameter >= 0 && guardedEntry(false, [&] { return dvq::clapValueText(parameter, value, text, capacity); });
}

bool CLAP_ABI paramTextValue(const clap_plugin*, clap_id id, const char* text, double* value) {
    const int parameter = dvq::clapParameterIndex(id);
    return parameter >= 0 && value && guardedEntry(false, [&] { return dvq::clapTextValue(parameter, text, *value); });
}

void CLAP_ABI paramFlush(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out) {
    guardedEntry([&] { effect(plugin).flush(in, out); });
}

const clap_plugin_params params = {paramCount, paramInfo, paramValue, paramValueText, paramTextValue, paramFlush};

// ---- state, latency, tail, render ----

bool CLAP_ABI stateSave(const clap_plugin* plugin, const clap_ostream* stream) {
    return stream && guardedEntry(false, [&] { return effect(plugin).save(*stream); });
}
bool CLAP_ABI stateLoad(const clap_plugin* plugin, const clap_istream* stream) {
    return stream && guardedEntry(false, [&] { return effect(plugin).load(*stream); });
}
const clap_plugin_state state = {stateSave, stateLoad};

std::uint32_t CLAP_ABI noFrames(const clap_plugin*) { return 0; }
const clap_plugin_latency latency = {noFrames};
const clap_plugin_tail tail = {noFrames};

// The output is the same in every mode; nothing forces real time.
bool CLAP_ABI noHardRealtime(const clap_plugin*) { return false; }
bool CLAP_ABI setRenderMode(const clap_plugin*, clap_plugin_render_mode mode) {
    return mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE;
}
const clap_plugin_render render = {noHardRealtime, setRenderMode};

// ---- preset-load ----

bool CLAP_ABI presetLoad(const clap_plugin* plugin, std::uint32_t kind, const char* location, const char* key) {
    return guardedEntry(false, [&] {
        ClapEffect& instance = effect(plugin);
        const clap_host_preset_load* host = instance.hostExtensions().presetLoad;
        const int program = dvq::clapPresetProgram(kind, location, key);
        if (program < 0 || !instance.loadProgram(program)) {
            if (host && host->on_error) host->on_error(instance.host(), kind, location, key, 0, "no such preset");
            return false;
        }
        if (host && host->loaded) host->loaded(instance.host(), kind, location, key);
        return true;
    });
}
const clap_plugin_preset_load presetLoadExtension = {presetLoad};

// ---- gui, timer-support, posix-fd-support ----

// Every call of the panel's, its timer's and its descriptor's included, is
// the main thread's; one from a thread the host calls neither its main nor
// its audio thread is refused (and logged) before it touches anything.
bool guiCallRefused(const clap_plugin* plugin, const char* call) { return effect(plugin).refusesGuiCall(call); }

bool apiSupported(const char* api, bool floating) {
    return !floating && api && std::strcmp(api, ClapEditor::windowApi()) == 0;
}
bool CLAP_ABI guiApiSupported(const clap_plugin* plugin, const char* api, bool floating) {
    return guardedEntry(false,
                        [&] { return !guiCallRefused(plugin, "gui.is_api_supported") && apiSupported(api, floating); });
}
bool CLAP_ABI guiPreferredApi(const clap_plugin* plugin, const char** api, bool* floating) {
    return guardedEntry(false, [&] {
        if (guiCallRefused(plugin, "gui.get_preferred_api") || !api || !floating) return false;
        *api = ClapEditor::windowApi();
        *floating = false;
        return true;
    });
}
bool CLAP_ABI guiCreate(const clap_plugin* plugin, const char* api, bool floating) {
    return guardedEntry(false, [&] {
        ClapEffect& instance = effect(plugin);
        if (guiCallRefused(plugin, "gui.create") || !apiSupported(api, floating) || instance.editor()) return false;
        instance.setEditor(std::make_unique<ClapEditor>(instance));
        return true;
    });
}
void CLAP_ABI guiDestroy(const clap_plugin* plugin) {
    guardedEntry([&] {
        if (!guiCallRefused(plugin, "gui.destroy")) effect(plugin).setEditor(nullptr);
    });
}
// The panel's size: the host's factor, the user's choice over it, and the
// host's window at the panel's sizes alone (226:300 from 100 to 300 %).
bool CLAP_ABI guiSetScale(const clap_plugin* plugin, double scale) {
    return guardedEntry(false, [&] {
        if (guiCallRefused(plugin, "gui.set_scale")) return false;
        ClapEditor* editor = effect(plugin).editor();
        return editor && editor->setScale(scale);
    });
}
bool CLAP_ABI guiSize(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    return guardedEntry(false, [&] {
        if (guiCallRefused(plugin, "gui.get_size") || !width || !height) return false;
        const ClapEditor* editor = effect(plugin).editor();
        if (!editor) return false;
        editor->size(*width, *height);
        return true;
    });
}
bool CLAP_ABI guiCanResize(const clap_plugin* plugin) {
    return guardedEntry(false, [&] { return !guiCallRefused(plugin, "gui.can_resize"); });
}
bool CLAP_ABI guiResizeHints(const clap_plugin* plugin, clap_gui_resize_hints* hints) {
    return guardedEntry(false, [&] {
        if (guiCallRefused(plugin, "gui.get_resize_hints") || !hints) return false;
        *hints = clap_gui_resize_hints{true, true, true, dvq::DynamicsEditor::kWidth, dvq::DynamicsEditor::kHeight};
        return true;
    });
}
bool CLAP_ABI guiAdjustSize(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    return guardedEntry(false, [&] {
        if (guiCallRefused(plugin, "gui.adjust_size") || !width || !height) return false;
        const ClapEditor* editor = effect(plugin).editor();
        if (!editor) return false;
        editor->adjustSize(*width, *height);
        return true;
    });
}
bool CLAP_ABI guiSetSize(const clap_plugin* plugin, std::uint32_t width, std::uint32_t height) {
    return guardedEntry(false, [&] {
        if (guiCallRefused(plugin, "gui.set_size")) return false;
        ClapEditor* editor = effect(plugin).editor();
        return editor && editor->setSize(width, height);
    });
}
bool CLAP_ABI guiSetParent(const clap_plugin* plugin, const clap_window* window) {
    return guardedEntry(false, [&] {
        if (guiCallRefused(plugin, "gui.set_parent") || !window) return false;
        ClapEditor* editor = effect(plugin).editor();
        return editor && editor->setParent(*window);
    });
}
bool CLAP_ABI guiSetTransient(const clap_plugin* plugin, const clap_window*) {  // embedded only
    return guardedEntry(false, [&] {
        guiCallRefused(plugin, "gui.set_transient");  // logged where it is; never floating
        return false;
    });
}
void CLAP_ABI guiSuggestTitle(const clap_plugin* plugin, const char*) {
    guardedEntry([&] { guiCallRefused(plugin, "gui.suggest_title"); });
}
bool CLAP_ABI guiShow(const clap_plugin* plugin) {
    return guardedEntry(false, [&] {
        if (guiCallRefused(plugin, "gui.show")) return false;
        ClapEditor* editor = effect(plugin).editor();
        return editor && editor->show();
    });
}
bool CLAP_ABI guiHide(const clap_plugin* plugin) {
    return guardedEntry(false, [&] {
        if (guiCallRefused(plugin, "gui.hide")) return false;
        ClapEditor* editor = effect(plugin).editor();
        return editor && editor->hide();
    });
}
const clap_plugin_gui gui = {guiApiSupported, guiPreferredApi, guiCreate,       guiDestroy,      guiSetScale,
                             guiSize,         guiCanResize,    guiResizeHints,  guiAdjustSize,   guiSetSize,
                             guiSetParent,    guiSetTransient, guiSuggestTitle, guiShow,         guiHide};

void CLAP_ABI onTimer(const clap_plugin* plugin, clap_id timer) {
    guardedEntry([&] {
        if (guiCallRefused(plugin, "timer_support.on_timer")) return;
        if (ClapEditor* editor = effect(plugin).editor()) editor->onTimer(timer);
    });
}
const clap_plugin_timer_support timerSupport = {onTimer};

void CLAP_ABI onDescriptor(const clap_plugin* plugin, int descriptor, clap_posix_fd_flags) {
    guardedEntry([&] {
        if (guiCallRefused(plugin, "posix_fd_support.on_fd")) return;
        if (ClapEditor* editor = effect(plugin).editor()) editor->onDescriptor(descriptor);
    });
}
const clap_plugin_posix_fd_support descriptorSupport = {onDescriptor};

// ---- the instance ----

bool CLAP_ABI pluginInit(const clap_plugin* plugin) {
    return guardedEntry(false, [&] { return effect(plugin).init(); });
}
void CLAP_ABI pluginDestroy(const clap_plugin* plugin) {
    guardedEntry([&] { delete &effect(plugin); });
}
bool CLAP_ABI pluginActivate(const clap_plugin* plugin, double rate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    return guardedEntry(false, [&] { return effect(plugin).activate(rate, minFrames, maxFrames); });
}
void CLAP_ABI pluginDeactivate(const clap_plugin* plugin) {
    guardedEntry([&] { effect(plugin).deactivate(); });
}
bool CLAP_ABI pluginStart(const clap_plugin* plugin) {
    return guardedEntry(false, [&] { return effect(plugin).startProcessing(); });
}
void CLAP_ABI pluginStop(const clap_plugin* plugin) {
    guardedEntry([&] { effect(plugin).stopProcessing(); });
}
void CLAP_ABI pluginReset(const clap_plugin* plugin) {
    guardedEntry([&] { effect(plugin).reset(); });
}
clap_process_status CLAP_ABI pluginProcess(const clap_plugin* plugin, const clap_process* block) {
    if (!block) return CLAP_PROCESS_ERROR;
    return guardedEntry(CLAP_PROCESS_ERROR, [&] { return effect(plugin).process(*block); });
}

const void* CLAP_ABI pluginExtension(const clap_plugin*, const char* id) {
    if (!id) return nullptr;
    const struct {
        const char* id;
        const void* extension;
    } extensions[] = {
        {CLAP_EXT_AUDIO_PORTS, &audioPorts},
        {CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfig},
        {CLAP_EXT_PARAMS, &params},
        {CLAP_EXT_STATE, &state},
        {CLAP_EXT_LATENCY, &latency},
        {CLAP_EXT_TAIL, &tail},
        {CLAP_EXT_RENDER, &render},
        {CLAP_EXT_PRESET_LOAD, &presetLoadExtension},
        {CLAP_EXT_PRESET_LOAD_COMPAT, &presetLoadExtension},
        {CLAP_EXT_GUI, &gui},
        {CLAP_EXT_TIMER_SUPPORT, &timerSupport},
#if !defined(_WIN32)
        {CLAP_EXT_POSIX_FD_SUPPORT, &descriptorSupport},
#endif
    };
    for (const auto& extension : extensions)
        if (std::strcmp(id, extension.id) == 0) return extension.extension;
    return nullptr;
}

void CLAP_ABI pluginOnMainThread(const clap_plugin*) {}

const char* const features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_COMPRESSOR,
                                CLAP_PLUGIN_FEATURE_STEREO, CLAP_PLUGIN_FEATURE_MONO, nullptr};

const clap_plugin_descriptor descriptor = {
    CLAP_VERSION, dvq::kClapPluginId, dvq::kPluginName, dvq::kVendorName, "", "", "", dvq::kVersionText,
    "Stereo compressor and limiter", features};

const clap_plugin shape = {&descriptor,    nullptr,     pluginInit,    pluginDestroy,   pluginActivate,
                           pluginDeactivate, pluginStart, pluginStop, pluginReset, pluginProcess,
                           pluginExtension, pluginOnMainThread};

// ---- factories and entry ----

std::uint32_t CLAP_ABI pluginCount(const clap_plugin_factory*) { return 1; }

const clap_plugin_descriptor* CLAP_ABI pluginDescriptor(const clap_plugin_factory*, std::uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}

const clap_plugin* CLAP_ABI createPlugin(const clap_plugin_factory*, const clap_host* host, const char* id) {
    if (!host || !id || std::strcmp(id, dvq::kClapPluginId) != 0 || !clap_version_is_compatible(host->clap_version))
        return nullptr;
    return guardedEntry<const clap_plugin*>(nullptr, [&] { return (new ClapEffect(host, shape))->plugin(); });
}

const clap_plugin_factory pluginFactory = {pluginCount, pluginDescriptor, createPlugin};

std::atomic<int> initCount{0};

bool CLAP_ABI entryInit(const char*) {
    initCount.fetch_add(1);
    return true;
}
void CLAP_ABI entryDeinit() {
    if (initCount.load() > 0) initCount.fetch_sub(1);
}

const void* CLAP_ABI entryFactory(const char* id) {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return &pluginFactory;
    if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return dvq::clapPresetDiscoveryFactory();
    return nullptr;
}

}  // namespace

const clap_plugin_entry clap_entry = {CLAP_VERSION, entryInit, entryDeinit, entryFactory};
