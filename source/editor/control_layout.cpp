/*
 * Holds the tables that place the panel's controls and describe their graphics, and works out a
 * graphic's full size at another panel size.
 */
#include "editor/control_layout.h"

#include "editor/panel_scale.h"

namespace dvq {

// Indexed by GraphicSlot, so the order must follow that enum. Sizes cover the whole sheet, not one
// frame.
const GraphicInfo Graphics[kNumGraphics] = {
    {"Gmk-5804-DVQ.bmp", 226, 300, 1, 1}, {"Numbers.bmp", 85, 7, 17, 1},        {"knob48.bmp", 3888, 48, 81, 1},
    {"mode-switch.bmp", 82, 66, 2, 1},    {"boost-switch.bmp", 82, 66, 2, 1},   {"ngate-switch.bmp", 92, 41, 2, 1},
    {"slink-switch.bmp", 92, 41, 2, 1},   {"clip-leds.bmp", 15, 66, 1, 11},     {"leds.bmp", 126, 15, 21, 1},
    {"splash.bmp", 226, 300, 1, 1},       {"out-left.bmp", 3, 17, 1, 1},        {"out-right.bmp", 3, 17, 1, 1},
    {"scale-menu.bmp", 2 * kMenuWidth, kMenuHeight, 2, 1},
};

// Scales one frame, then multiplies, so that frames stay equally wide: the knob sheet scales 3888
// / 81 = 48 and takes 81 of those.
int graphicWidth(int slot, int scale) {
    const GraphicInfo& g = Graphics[slot];
    return g.framesAcross * scaled(g.width / g.framesAcross, scale);
}

int graphicHeight(int slot, int scale) {
    const GraphicInfo& g = Graphics[slot];
    return g.framesDown * scaled(g.height / g.framesDown, scale);
}

const KnobLayout KnobLayouts[] = {
    {89, 42, 0, kGraphicKnob, 63, 48, 48},   // Reduction
    {89, 150, 1, kGraphicKnob, 63, 48, 48},  // Gain
    {-1, 0, 0, 0, 0, 0, 0},
};

// Rows are not in parameter order (5 comes before 4), so a row's index is no parameter number.
const SwitchLayout SwitchLayouts[] = {
    {27, 35, 2, kGraphicModeSwitch, 41, 66, 0, 0, 0},   // Comp/Limit
    {171, 218, 3, kGraphicBoostSwitch, 41, 66, 0, 0, 0},  // Boost
    {23, 231, 5, kGraphicGateSwitch, 46, 41, 0, 0, 0},  // Noise gate
    {23, 176, 4, kGraphicLinkSwitch, 46, 41, 0, 0, 0},  // Stereo link
    {-1, 0, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace dvq
