#include "editor/control_layout.h"

namespace dvq {

const GraphicInfo Graphics[kNumGraphics] = {
    {"Gmk-5804-DVQ.bmp", 226, 300}, {"Numbers.bmp", 85, 7},       {"knob48.bmp", 3888, 48},
    {"mode-switch.bmp", 82, 66},    {"boost-switch.bmp", 82, 66}, {"ngate-switch.bmp", 92, 41},
    {"slink-switch.bmp", 92, 41},   {"clip-leds.bmp", 15, 66},    {"leds.bmp", 126, 15},
    {"splash.bmp", 226, 300},       {"out-left.bmp", 3, 17},      {"out-right.bmp", 3, 17},
};

const KnobLayout KnobLayouts[] = {
    {89, 42, 0, kGraphicKnob, 63, 48, 48},   // Reduction
    {89, 150, 1, kGraphicKnob, 63, 48, 48},  // Gain
    {-1, 0, 0, 0, 0, 0, 0},
};

const SwitchLayout SwitchLayouts[] = {
    {27, 35, 2, kGraphicModeSwitch, 41, 66, 0, 0, 0},   // Comp/Limit
    {171, 218, 3, kGraphicBoostSwitch, 41, 66, 0, 0, 0},  // Boost
    {23, 231, 5, kGraphicGateSwitch, 46, 41, 0, 0, 0},  // Noise gate
    {23, 176, 4, kGraphicLinkSwitch, 46, 41, 0, 0, 0},  // Stereo link
    {-1, 0, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace dvq
