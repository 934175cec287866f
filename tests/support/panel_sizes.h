// The sizes the panel is drawn at, as the tests that run once per size take
// them: a host's factor, the percentage a user chooses and the editor's own
// number for it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "editor/panel_scale.h"

struct PanelSize {
    int percent;
    double factor;
    int scale;
    // A length of the 100 % layout in this size's pixels.
    int px(int length) const { return dvq::scaled(length, scale); }
};

inline constexpr PanelSize kPanelSizes[] = {
    {100, 1.0, dvq::kScale100},
    {150, 1.5, dvq::kScale150},
    {200, 2.0, dvq::kScale200},
    {300, 3.0, dvq::kScale300},
};

inline void PrintTo(const PanelSize& size, std::ostream* out) { *out << size.percent << " %"; }
inline std::string panelSizeName(const ::testing::TestParamInfo<PanelSize>& info) {
    return "at" + std::to_string(info.param.percent);
}
