#include "formats/clap/clap_editor.h"

#include <cstdint>
#include <cstring>

#include "editor/redraw_bits.h"
#include "editor/window_system.h"
#include "formats/clap/clap_effect.h"
#include "plugin/parameters.h"

namespace dvq {

ClapEditor::ClapEditor(ClapEffect& owner) : effect(owner), panel(*this) {}

ClapEditor::~ClapEditor() { detach(); }

const char* ClapEditor::windowApi() {
#if defined(_WIN32)
    return CLAP_WINDOW_API_WIN32;
#else
    return CLAP_WINDOW_API_X11;
#endif
}

bool ClapEditor::setParent(const clap_window& window) {
    if (!window.api || std::strcmp(window.api, windowApi()) != 0) return false;
#if defined(_WIN32)
    void* handle = window.win32;
#else
    void* handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window.x11));
#endif
    if (!handle) return false;
    detach();
    parent = handle;
    return attach();
}

bool ClapEditor::show() { return parent && (panel.isWindowOpen() || attach()); }

bool ClapEditor::hide() {
    detach();
    return true;
}

bool ClapEditor::attach() {
    const ClapHostExtensions& host = effect.hostExtensions();
    const bool timers = host.timers && host.timers->register_timer && host.timers->unregister_timer;
#if !defined(_WIN32)
    // Without the host's timer nothing would ever draw: no thread of our own.
    if (!timers) return false;
    windowSystem().driveWindowsFromHost(true);
#endif
    if (!panel.open(parent) || !panel.isWindowOpen()) return false;
    if (timers && !host.timers->register_timer(effect.host(), DynamicsEditor::kTimerMilliseconds, &timer)) {
        timer = CLAP_INVALID_ID;
#if !defined(_WIN32)
        panel.close();
        return false;
#endif
    }
    const int descriptor = panel.eventDescriptor();
    if (descriptor >= 0 && host.descriptors && host.descriptors->register_fd &&
        host.descriptors->register_fd(effect.host(), descriptor, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
        watched = descriptor;
    return true;
}

void ClapEditor::detach() {
    const ClapHostExtensions& host = effect.hostExtensions();
    if (timer != CLAP_INVALID_ID && host.timers) host.timers->unregister_timer(effect.host(), timer);
    timer = CLAP_INVALID_ID;
    if (watched >= 0 && host.descriptors && host.descriptors->unregister_fd)
        host.descriptors->unregister_fd(effect.host(), watched);
    watched = -1;
    panel.close();
}

void ClapEditor::takeValueRedraws() {
    const std::uint32_t changed = effect.pluginInstance().takeValueChanges();
    for (int i = 0; i < kNumParameters; ++i)
        if (changed & (1u << i)) panel.requestRedraw(parameterRedrawBit(i));
}

void ClapEditor::onTimer(clap_id id) {
    if (id != timer) return;
    takeValueRedraws();
    panel.idle();
}

void ClapEditor::onDescriptor(int descriptor) {
    if (descriptor == watched) panel.idle();
}

void ClapEditor::beginEdit(int parameter) { effect.editorGesture(parameter, true); }
void ClapEditor::endEdit(int parameter) { effect.editorGesture(parameter, false); }

void ClapEditor::setValue(int parameter, float value) {
    effect.editorSets(parameter, value);
    panel.requestRedraw(parameterRedrawBit(parameter));
}

float ClapEditor::value(int parameter) const { return effect.pluginInstance().value(parameter); }

void ClapEditor::displayText(int parameter, char* text) const { writeDisplayText(parameter, value(parameter), text); }

void ClapEditor::programName(char* text) const {
    const PluginInstance& instance = effect.pluginInstance();
    std::memcpy(text, instance.programName(instance.currentProgram()), kProgramNameCapacity);
}

MeterReadings ClapEditor::meterReadings() const { return effect.pluginInstance().meterReadings(); }
void ClapEditor::requestMeterReset() { effect.pluginInstance().requestMeterReset(); }

}  // namespace dvq
