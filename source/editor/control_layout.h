// Where everything sits on the 226 x 300 panel and which graphic draws it.
// Rectangles are closed for hit testing: a control at (x, y) of w x h
// contains x <= px <= x + w and y <= py <= y + h.
#pragma once

#include <cstdint>

#include "editor/panel_scale.h"

namespace dvq {

constexpr int kPanelWidth = 226;
constexpr int kPanelHeight = 300;

// The graphics slots; slot i is bitmap resource 101 + i.
enum GraphicSlot : int {
    kGraphicBackground = 0,
    kGraphicNumbers,
    kGraphicKnob,
    kGraphicModeSwitch,
    kGraphicBoostSwitch,
    kGraphicGateSwitch,
    kGraphicLinkSwitch,
    kGraphicClipLeds,
    kGraphicLeds,
    kGraphicSplash,
    kGraphicOutLeft,
    kGraphicOutRight,
    kGraphicScaleMenu,
    kNumGraphics
};
constexpr int kGraphicsSlots = 20;  // slots 13 to 19 stay empty
constexpr int kFirstGraphicResource = 101;
// Graphic slot i drawn for a panel size: resource 101 + i at 100 %, 201 + i
// at 150 %, 301 + i at 200 % and 401 + i at 300 %.
constexpr int graphicResource(int slot, int scale) { return kFirstGraphicResource + 100 * scale + slot; }

struct GraphicInfo {
    const char* fileName;
    int width, height;  // at 100 %
    int framesAcross, framesDown;
};
extern const GraphicInfo Graphics[kNumGraphics];
// A graphic's size at a panel size: its frames side by side (or stacked),
// each frame of the scaled frame size.
int graphicWidth(int slot, int scale);
int graphicHeight(int slot, int scale);

struct KnobLayout {
    std::int32_t x, y, parameter, graphic, scale, offset, size;
};
struct SwitchLayout {
    std::int32_t x, y, parameter, graphic, width, height, button, invert, conditional;
};
// Each list ends with a record whose x is -1.
extern const KnobLayout KnobLayouts[];
extern const SwitchLayout SwitchLayouts[];

constexpr int kKnobFrames = 80;  // frames 1..80 after the mask

// The clip LED: 11 frames of 15 x 6 stacked top to bottom.
constexpr int kClipX = 44, kClipY = 150, kClipWidth = 15, kClipHeight = 6, kClipFrames = 11;

// The gain-reduction column: nine LED rows of 6 x 15, 17 pixels apart;
// 21 brightness frames of 6 x 15 side by side.
constexpr int kLedX = 184, kLedY = 36, kLedWidth = 6, kLedHeight = 15, kLedPitch = 17, kLedRows = 9;
constexpr int kLedFrames = 21;
constexpr int kColumnHeight = 151;

// The output marks beside the column, 3 x 17 each, one pixel above their row.
constexpr int kMarkLeftX = 180, kMarkRightX = 191, kMarkY = 35, kMarkWidth = 3, kMarkHeight = 17;
constexpr int kMarkColumnHeight = 153;

// The meter strip copied to the window: both mark columns and the LEDs.
constexpr int kStripX = 180, kStripY = 35, kStripWidth = 14, kStripHeight = 153;

// Clicking here shows the splash screen (both ends included).
constexpr int kSplashLeft = 76, kSplashRight = 150, kSplashTop = 237, kSplashBottom = 297;

// The panel-size menu a right-click on the background opens: one row for
// following the host, then 100, 150, 200 and 300 %. Frame 0 shows every row
// plain, frame 1 every row marked as chosen; the menu sits where the click
// was, moved left or up as far as it must to stay on the panel.
constexpr int kMenuWidth = 76, kMenuRowHeight = 14, kMenuRows = 5;
constexpr int kMenuHeight = kMenuRowHeight * kMenuRows;

}  // namespace dvq
