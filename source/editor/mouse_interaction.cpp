// The mouse: vertical drags on the knobs, clicks on the switches, and the
// logo that shows the splash screen until the next press.
#include <cmath>

#include "editor/dynamics_editor.h"

namespace dvq {
namespace {

constexpr double kValuePerPixel = 0.0025;  // 400 pixels cover the whole range
constexpr std::uint32_t kSplashRedraw = 0x00FFFFFFu;  // bits 0 to 23: full redraw and copy all

bool inside(int px, int py, int x, int y, int width, int height) {
    return px >= x && px <= x + width && py >= y && py <= y + height;
}

}  // namespace

void DynamicsEditor::commitValue(int parameter, float value) {
    plugin.setValue(parameter, value);
    if (reportsAtOnce) {
        reportToHost(parameter);
        return;
    }
    // Not the host's thread: the panel and the sound follow now, the host
    // hears of it at its next idle.
    requestRedraw(parameterRedrawBit(parameter));
    unreported.fetch_or(1u << parameter, std::memory_order_release);
}

void DynamicsEditor::showSplash(bool shown) {
    mode = shown ? kSplash : kIdle;
    redrawMask.store(kSplashRedraw, std::memory_order_relaxed);
}

void DynamicsEditor::onMouseMove(int x, int y) {
    mouseX = static_cast<std::int16_t>(x);
    mouseY = static_cast<std::int16_t>(y);
}

void DynamicsEditor::onLeftButtonDown(int x, int y) {
    onMouseMove(x, y);
    if (mode == kSplash) {
        showSplash(false);
        return;
    }
    if (mode != kIdle) return;
    for (const KnobLayout* k = KnobLayouts; k->x != -1; ++k) {
        if (inside(x, y, k->x, k->y, k->size, k->size)) {
            dragAnchor = y;
            mode = kDragging;
            dragParam = static_cast<std::int8_t>(k->parameter);
            plugin.beginEdit(dragParam);
            break;
        }
    }
    clickSwitch(0, x, y);
    if (x >= kSplashLeft && x <= kSplashRight && y >= kSplashTop && y <= kSplashBottom) showSplash(true);
}

void DynamicsEditor::onRightButtonDown(int x, int y) {
    onMouseMove(x, y);
    if (mode == kSplash) showSplash(false);
    if (mode == kIdle) clickSwitch(1, x, y);
}

void DynamicsEditor::onButtonUp() {
    if (mode == kDragging) plugin.endEdit(dragParam);
    if (mode != kSplash) mode = kIdle;
}

void DynamicsEditor::clickSwitch(int button, int x, int y) {
    for (const SwitchLayout* s = SwitchLayouts; s->x != -1; ++s) {
        if (s->button != button || !inside(x, y, s->x, s->y, s->width, s->height)) continue;
        // Anything but exactly on counts as off, so a click always gives 0 or 1.
        const int state = std::trunc(plugin.value(s->parameter)) == 1.0f ? 1 : 0;
        if (s->conditional == 1 && state != s->invert) return;
        plugin.beginEdit(s->parameter);
        commitValue(s->parameter, static_cast<float>(state ^ 1));
        plugin.endEdit(s->parameter);
        return;
    }
}

// The value follows the mouse at the timer's rate. While it is pinned at an
// end the anchor stays, so the mouse must come back past that point.
void DynamicsEditor::dragStep() {
    if (mode != kDragging) return;
    const float delta = static_cast<float>((mouseY - dragAnchor) * kValuePerPixel);
    if (delta == 0.0f) return;
    const float old = plugin.value(dragParam);
    // A host may have set any float: the drag starts from the nearest value
    // the knob can show (0 for NaN), so it never reports NaN to the host.
    const float start = old > 1.0f ? 1.0f : (old >= 0.0f ? old : 0.0f);
    float next = start - delta;
    if (next < 0.0f) next = 0.0f;
    if (next > 1.0f) next = 1.0f;
    if (next == old) return;
    commitValue(dragParam, next);
    dragAnchor = mouseY;
}

}  // namespace dvq
