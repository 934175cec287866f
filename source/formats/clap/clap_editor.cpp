#include "formats/clap/clap_editor.h"

#include <cstdint>
#include <cstring>

#include "editor/redraw_bits.h"
#include "formats/clap/clap_effect.h"
#include "plugin/parameters.h"

namespace dvq {

ClapEditor::ClapEditor(ClapEffect& owner) : effect(owner), window(*this, *this) {}

ClapEditor::~ClapEditor() { window.detach(); }

const char* ClapEditor::windowApi() {
#if defined(_WIN32)
    return CLAP_WINDOW_API_WIN32;
#else
    return CLAP_WINDOW_API_X11;
#endif
}

// A refused parent is not kept: a later show opens nothing until the host
// names a window that takes the panel.
bool ClapEditor::setParent(const clap_window& parentWindow) {
    if (!parentWindow.api || std::strcmp(parentWindow.api, windowApi()) != 0) return false;
#if defined(_WIN32)
    void* handle = parentWindow.win32;
#else
    // An X11 Window id has its top three bits clear; a longer number would
    // name another window by its low bits.
    if (parentWindow.x11 > kLargestX11Window) return false;
    void* handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parentWindow.x11));
#endif
    if (!handle) return false;
    parent = handle;
    if (window.attach(parent)) return true;
    parent = nullptr;
    return false;
}

bool ClapEditor::show() { return parent && (window.isAttached() || window.attach(parent)); }

bool ClapEditor::hide() {
    window.detach();
    return true;
}

bool ClapEditor::offersTimer() const {
    const ClapHostExtensions& host = effect.hostExtensions();
    return host.timers && host.timers->register_timer && host.timers->unregister_timer;
}

bool ClapEditor::startTimer(unsigned milliseconds) {
    if (effect.hostExtensions().timers->register_timer(effect.host(), milliseconds, &timer)) return true;
    timer = CLAP_INVALID_ID;
    return false;
}

void ClapEditor::stopTimer() {
    if (timer != CLAP_INVALID_ID) effect.hostExtensions().timers->unregister_timer(effect.host(), timer);
    timer = CLAP_INVALID_ID;
}

bool ClapEditor::watchDescriptor(int descriptor) {
    const ClapHostExtensions& host = effect.hostExtensions();
    return host.descriptors && host.descriptors->register_fd && host.descriptors->unregister_fd &&
           host.descriptors->register_fd(effect.host(), descriptor, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR);
}

void ClapEditor::unwatchDescriptor(int descriptor) {
    effect.hostExtensions().descriptors->unregister_fd(effect.host(), descriptor);
}

void ClapEditor::takeValueRedraws() {
    const std::uint32_t changed = effect.pluginInstance().takeValueChanges();
    for (int i = 0; i < kNumParameters; ++i)
        if (changed & (1u << i)) window.editor().requestRedraw(parameterRedrawBit(i));
}

void ClapEditor::onTimer(clap_id id) {
    if (id != timer) return;
    takeValueRedraws();
    window.onTimer();
}

void ClapEditor::beginEdit(int parameter) { effect.editorGesture(parameter, true); }
void ClapEditor::endEdit(int parameter) { effect.editorGesture(parameter, false); }

void ClapEditor::setValue(int parameter, float value) {
    effect.editorSets(parameter, value);
    window.editor().requestRedraw(parameterRedrawBit(parameter));
}

float ClapEditor::value(int parameter) const { return effect.pluginInstance().value(parameter); }

void ClapEditor::programName(char* text) const {
    const PluginInstance& instance = effect.pluginInstance();
    std::memcpy(text, instance.programName(instance.currentProgram()), kProgramNameCapacity);
}

MeterReadings ClapEditor::meterReadings() const { return effect.pluginInstance().meterReadings(); }
void ClapEditor::requestMeterReset() { effect.pluginInstance().requestMeterReset(); }

}  // namespace dvq
