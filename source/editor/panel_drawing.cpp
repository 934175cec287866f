// One frame of the panel: controls on request, the clip LED and the meters
// from the engine's meter words, and the copies to the window.
#include <cmath>
#include <initializer_list>

#include "editor/dynamics_editor.h"
#include "editor/panel_graphics.h"
#include "engine/meter_scale.h"

namespace dvq {
namespace {

constexpr int kPositionsPerRow = 21;
constexpr int kMaxFall = 16;

bool asks(std::uint32_t requests, std::uint32_t bits) { return (requests & bits) != 0; }

}  // namespace

int DynamicsEditor::meterPosition(float level) {
    float a = std::fabs(level);
    if (!(a >= 0.00002f))
        a = 0.00002f;  // silence, and anything that is not a number
    else if (a > 1.0f)
        a = 1.0f;
    int hundredths = static_cast<int>(-2000.0 * std::log10(static_cast<double>(a) + 0.00001));
    if (hundredths > MeterScale::kEntries - 1) hundredths = MeterScale::kEntries - 1;
    return MeterScale::position(hundredths);
}

SurfaceHandle DynamicsEditor::graphic(int slot) const { return graphicSurface(shownScale(), slot); }

// Every position and length maps by the one rule the pictures were drawn
// with; at 100 % it is the layout itself.
void DynamicsEditor::blitScaled(SurfaceHandle target, int x, int y, int width, int height, SurfaceHandle source,
                                int sourceX, int sourceY, RasterOp op) {
    windowSystem().blit(target, px(x), px(y), px(width), px(height), source, px(sourceX), px(sourceY), op);
}

void DynamicsEditor::copyToWindow(SurfaceHandle windowDC, int x, int y, int width, int height) {
    blitScaled(windowDC, x, y, width, height, backDC, x, y, RasterOp::Copy);
}

void DynamicsEditor::drawFrame(SurfaceHandle windowDC, std::uint32_t requests) {
    if (mode == kSplash) {
        // The meter words keep accumulating while the splash screen is up.
        if (asks(requests, kRedrawFull))
            blitScaled(backDC, 0, 0, kWidth, kHeight, graphic(kGraphicSplash), 0, 0, RasterOp::Copy);
        if (asks(requests, kRedrawCopyAll)) copyToWindow(windowDC, 0, 0, kWidth, kHeight);
        return;
    }
    if (asks(requests, kRedrawFull))
        blitScaled(backDC, 0, 0, kWidth, kHeight, graphic(kGraphicBackground), 0, 0, RasterOp::Copy);
    drawKnobs(windowDC, requests);
    drawSwitches(windowDC, requests);
    // The meters since the last frame: the audio thread resets them at its
    // next block, and until then they read as reset.
    const MeterReadings meters = plugin.meterReadings();
    drawClipLed(windowDC, requests, meters.clipHold);
    drawMeters(windowDC, requests, meters);
    plugin.requestMeterReset();
    drawMenu(windowDC, requests);
    if (asks(requests, kRedrawCopyAll)) copyToWindow(windowDC, 0, 0, kWidth, kHeight);
}

// Over everything else, at every frame while it is open: whatever the frame
// drew beneath it is covered again before it reaches the window.
void DynamicsEditor::drawMenu(SurfaceHandle windowDC, std::uint32_t requests) {
    if (mode != kMenu) return;
    SurfaceHandle menu = graphic(kGraphicScaleMenu);
    blitScaled(backDC, menuX, menuY, kMenuWidth, kMenuHeight, menu, 0, 0, RasterOp::Copy);
    const int chosen = scaleForPercent(plugin.chosenPanelPercent()) + 1;  // row 0 follows the host
    blitScaled(backDC, menuX, menuY + chosen * kMenuRowHeight, kMenuWidth, kMenuRowHeight, menu, kMenuWidth,
               chosen * kMenuRowHeight, RasterOp::Copy);
    if (!asks(requests, kRedrawCopyAll)) copyToWindow(windowDC, menuX, menuY, kMenuWidth, kMenuHeight);
}

// Background AND mask clears the disc; OR frame paints the knob into it.
void DynamicsEditor::drawKnobs(SurfaceHandle windowDC, std::uint32_t requests) {
    for (const KnobLayout* k = KnobLayouts; k->x != -1; ++k) {
        if (!asks(requests, kRedrawFull | parameterRedrawBit(k->parameter))) continue;
        // Host values outside 0..1 are shown at the nearest end.
        double value = plugin.value(k->parameter);
        if (!(value >= 0.0)) value = 0.0;
        if (value > 1.0) value = 1.0;
        int position = static_cast<int>(k->scale * value + k->offset);
        if (position >= kKnobFrames) position -= kKnobFrames;
        const int frame = position + 1;
        SurfaceHandle strip = graphic(k->graphic);
        blitScaled(backDC, k->x, k->y, k->size, k->size, strip, 0, 0, RasterOp::And);
        blitScaled(backDC, k->x, k->y, k->size, k->size, strip, frame * k->size, 0, RasterOp::Or);
        if (!asks(requests, kRedrawFull)) copyToWindow(windowDC, k->x, k->y, k->size, k->size);
    }
}

void DynamicsEditor::drawSwitches(SurfaceHandle windowDC, std::uint32_t requests) {
    for (const SwitchLayout* s = SwitchLayouts; s->x != -1; ++s) {
        if (!asks(requests, kRedrawFull | parameterRedrawBit(s->parameter))) continue;
        // Only a value that truncates to 1 is on; anything else shows off.
        const int state = std::trunc(plugin.value(s->parameter)) == 1.0f ? 1 : 0;
        const int frame = state ^ s->invert;
        blitScaled(backDC, s->x, s->y, s->width, s->height, graphic(s->graphic), frame * s->width, 0,
                   RasterOp::Copy);
        if (!asks(requests, kRedrawFull)) copyToWindow(windowDC, s->x, s->y, s->width, s->height);
    }
}

// After a clip the LED fades through frames 10 down to 0 on eleven ticks; a
// clip or a resume since the last frame starts it again from its reading.
void DynamicsEditor::drawClipLed(SurfaceHandle windowDC, std::uint32_t requests, std::int32_t clipReading) {
    if (clipReading >= 0) clipHold = clipReading;
    const int hold = clipHold;
    if (hold < 0) return;
    const int frame = hold < kClipFrames ? hold : kClipFrames - 1;
    blitScaled(backDC, kClipX, kClipY, kClipWidth, kClipHeight, graphic(kGraphicClipLeds), 0, frame * kClipHeight,
               RasterOp::Copy);
    if (!asks(requests, kRedrawCopyAll)) copyToWindow(windowDC, kClipX, kClipY, kClipWidth, kClipHeight);
    clipHold = hold - 1;
}

// Both meters rise at once and fall with growing speed: a fall counter that
// only a rise resets sets the step, its third, up to 5 positions a tick.
void DynamicsEditor::drawMeters(SurfaceHandle windowDC, std::uint32_t requests, const MeterReadings& meters) {
    const int gr = meterPosition(meters.minGain);
    const int out = meterPosition(meters.outputPeak);
    const bool copyAll = asks(requests, kRedrawCopyAll);
    if (gr == grShown && out == outShown && !copyAll) return;
    SurfaceHandle background = graphic(kGraphicBackground);

    if (gr != grShown || copyAll) {
        if (gr > grShown) {
            grShown = gr;
            grFall = 0;
        } else {
            grShown -= grFall / 3;
            if (grShown < gr) grShown = gr;
            if (grFall < kMaxFall) ++grFall;
        }
        blitScaled(backDC, kLedX, kLedY, kLedWidth, kColumnHeight, background, kLedX, kLedY, RasterOp::Copy);
        const int row = grShown / kPositionsPerRow, brightness = grShown % kPositionsPerRow;
        SurfaceHandle leds = graphic(kGraphicLeds);
        for (int lit = 0; lit < row; ++lit)
            blitScaled(backDC, kLedX, kLedY + kLedPitch * lit, kLedWidth, kLedHeight, leds,
                       kLedWidth * (kLedFrames - 1), 0, RasterOp::Copy);
        if (row < kLedRows)
            blitScaled(backDC, kLedX, kLedY + kLedPitch * row, kLedWidth, kLedHeight, leds, kLedWidth * brightness, 0,
                       RasterOp::Copy);
    }

    if (out != outShown || copyAll) {
        if (out < outShown) {
            outShown = out;
            outFall = 0;
        } else {
            outShown += outFall / 3;
            if (outShown > out) outShown = out;
            if (outFall < kMaxFall) ++outFall;
        }
        for (int x : {kMarkLeftX, kMarkRightX})
            blitScaled(backDC, x, kMarkY, kMarkWidth, kMarkColumnHeight, background, x, kMarkY, RasterOp::Copy);
        const int y = kMarkY + kLedPitch * (outShown / kPositionsPerRow);
        blitScaled(backDC, kMarkLeftX, y, kMarkWidth, kMarkHeight, graphic(kGraphicOutLeft), 0, 0, RasterOp::Copy);
        blitScaled(backDC, kMarkRightX, y, kMarkWidth, kMarkHeight, graphic(kGraphicOutRight), 0, 0, RasterOp::Copy);
    }

    if (!copyAll) copyToWindow(windowDC, kStripX, kStripY, kStripWidth, kStripHeight);
}

}  // namespace dvq
