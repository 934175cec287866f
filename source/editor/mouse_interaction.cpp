// The mouse: vertical drags on the knobs, clicks on the switches, the logo
// that shows the splash screen until the next press, and the size menu of a
// right-click on the background. Hit areas and drags follow the size the
// panel is drawn at: the same movement of the hand does the same at every size.
#include <algorithm>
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
    if (mode == kMenu) {
        const int row = menuRowAt(x, y);
        if (row >= 0) plugin.choosePanelPercent(row == 0 ? 0 : kScalePercent[row - 1]);
        closeMenu();
        return;
    }
    if (mode != kIdle) return;
    for (const KnobLayout* k = KnobLayouts; k->x != -1; ++k) {
        if (inside(x, y, px(k->x), px(k->y), px(k->size), px(k->size))) {
            dragAnchor = y;
            mode = kDragging;
            dragParam = static_cast<std::int8_t>(k->parameter);
            plugin.beginEdit(dragParam);
            break;
        }
    }
    clickSwitch(0, x, y);
    if (x >= px(kSplashLeft) && x <= px(kSplashRight) && y >= px(kSplashTop) && y <= px(kSplashBottom))
        showSplash(true);
}

void DynamicsEditor::onRightButtonDown(int x, int y) {
    onMouseMove(x, y);
    if (mode == kMenu) {
        closeMenu();
        return;
    }
    const bool wasIdle = mode == kIdle;
    if (mode == kSplash) showSplash(false);
    if (mode == kIdle) clickSwitch(1, x, y);
    if (wasIdle && mode == kIdle && !onControl(x, y)) openMenu(x, y);
}

bool DynamicsEditor::onControl(int x, int y) const {
    for (const KnobLayout* k = KnobLayouts; k->x != -1; ++k)
        if (inside(x, y, px(k->x), px(k->y), px(k->size), px(k->size))) return true;
    for (const SwitchLayout* s = SwitchLayouts; s->x != -1; ++s)
        if (inside(x, y, px(s->x), px(s->y), px(s->width), px(s->height))) return true;
    return false;
}

// At the click, in the layout's pixels; on even ones, so that at 150 % its
// rows fall on the pixels its picture has them on.
void DynamicsEditor::openMenu(int x, int y) {
    const int halves = kScaleHalves[shownScale()];
    auto place = [&](int at, int room) { return std::max(0, std::min(at * 2 / halves, room)) & ~1; };
    menuX = place(x, kWidth - kMenuWidth);
    menuY = place(y, kHeight - kMenuHeight);
    mode = kMenu;  // every frame draws it on top from now on
}

void DynamicsEditor::closeMenu() {
    mode = kIdle;
    redrawMask.store(kSplashRedraw, std::memory_order_relaxed);  // what the menu covered
}

int DynamicsEditor::menuRowAt(int x, int y) const {
    if (x < px(menuX) || x >= px(menuX) + px(kMenuWidth)) return -1;
    for (int row = 0; row < kMenuRows; ++row) {
        const int top = px(menuY + row * kMenuRowHeight);
        if (y >= top && y < top + px(kMenuRowHeight)) return row;
    }
    return -1;
}

// The splash screen and the size menu stay after the click that opened
// them, until the next press.
void DynamicsEditor::onButtonUp() {
    if (mode == kDragging) plugin.endEdit(dragParam);
    if (mode != kSplash && mode != kMenu) mode = kIdle;
}

void DynamicsEditor::clickSwitch(int button, int x, int y) {
    for (const SwitchLayout* s = SwitchLayouts; s->x != -1; ++s) {
        if (s->button != button || !inside(x, y, px(s->x), px(s->y), px(s->width), px(s->height))) continue;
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
    // At 200 % twice the pixels cover the range; at 100 % this is the pixels times 0.0025.
    const float delta = static_cast<float>((mouseY - dragAnchor) * kValuePerPixel * 2 / kScaleHalves[shownScale()]);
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
