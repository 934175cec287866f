#include "formats/clap/clap_editor.h"

#include <algorithm>
#include <cmath>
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

int ClapEditor::chosenPanelPercent() const { return effect.pluginInstance().panelPercent(); }
// A new size is a change to the state the host saves: it should know.
void ClapEditor::choosePanelPercent(int percent) {
    effect.pluginInstance().choosePanelPercent(percent);
    const ClapHostExtensions& host = effect.hostExtensions();
    if (host.state && host.state->mark_dirty) host.state->mark_dirty(effect.host());
}

bool ClapEditor::requestPanelSize(int width, int height) {
    const clap_host_gui* host = effect.hostExtensions().gui;
    return host && host->request_resize &&
           host->request_resize(effect.host(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

namespace {

// A host's width or height as the panel measures a window: no window is
// wider than 65536 pixels.
int dimension(std::uint32_t length) { return static_cast<int>(std::min<std::uint32_t>(length, 65536)); }

}  // namespace

// The window APIs the panel embeds in (X11, Win32) measure it in physical
// pixels: the host's factor sizes it.
bool ClapEditor::setScale(double factor) {
    if (!std::isfinite(factor) || factor <= 0.0) return false;
    window.editor().setHostScale(factor);
    return true;
}

void ClapEditor::size(std::uint32_t& width, std::uint32_t& height) const {
    const DynamicsEditor& panel = window.editor();
    width = static_cast<std::uint32_t>(panel.panelWidth());
    height = static_cast<std::uint32_t>(panel.panelHeight());
}

void ClapEditor::adjustSize(std::uint32_t& width, std::uint32_t& height) const {
    int w = dimension(width), h = dimension(height);
    window.editor().adjustWindowSize(w, h);
    width = static_cast<std::uint32_t>(w);
    height = static_cast<std::uint32_t>(h);
}

bool ClapEditor::setSize(std::uint32_t width, std::uint32_t height) {
    std::uint32_t w = width, h = height;
    adjustSize(w, h);
    if (w != width || h != height) return false;
    window.editor().setHostWindowSize(static_cast<int>(width), static_cast<int>(height));
    return true;
}

}  // namespace dvq
