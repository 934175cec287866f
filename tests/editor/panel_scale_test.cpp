// The panel's sizes: which one a host's factor or window asks for, and the
// one rounding rule that keeps the layout's rectangles nested at each size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/control_layout.h"
#include "editor/panel_scale.h"

namespace {

using namespace dvq;

// Factors between two sizes go up, so 1.25 gives 150 %, and those beyond the largest stay at 300
// %. Zero, negative factors and NaN, which compares false with every number, give 100 %. A tiny
// excess over 2.0 is tolerated, but 2.01 already asks for the next size.
TEST(PanelScale, AHostsFactorGivesTheSmallestSizeAtOrAboveIt) {
    const struct {
        double factor;
        int scale;
    } cases[] = {
        {1.0, kScale100}, {1.25, kScale150}, {1.5, kScale150}, {1.75, kScale200}, {2.0, kScale200},
        {2.0000001, kScale200},  // 192.00001 dpi is 200 %
        {2.01, kScale300},       {2.5, kScale300}, {3.0, kScale300}, {4.0, kScale300}, {1e300, kScale300},
        {std::numeric_limits<double>::infinity(), kScale300},
        {0.5, kScale100},        {0.0, kScale100}, {-2.0, kScale100}, {std::nan(""), kScale100},
    };
    for (const auto& c : cases) EXPECT_EQ(scaleForFactor(c.factor), c.scale) << c.factor;
}

TEST(PanelScale, PercentagesAndWindowSizesName) {
    // Scales are consecutive integers that also index the percentage table, so this loop reaches
    // each size.
    for (int scale = kScale100; scale < kPanelScaleCount; ++scale) {
        EXPECT_EQ(scaleForPercent(kScalePercent[scale]), scale);
        EXPECT_EQ(scaleForWindow(scaled(kPanelWidth, scale), scaled(kPanelHeight, scale)), scale);
    }
    // A percentage must match a size exactly, or the answer is -1; a window always gets the
    // nearest size instead. For 400 x 540, 200 % is off by 52 and 60 pixels, 150 % by 61 and 90.
    EXPECT_EQ(scaleForPercent(0), -1);
    EXPECT_EQ(scaleForPercent(125), -1);
    EXPECT_EQ(scaleForWindow(400, 540), kScale200) << "nearer 452 x 600 than 339 x 450";
    EXPECT_EQ(scaleForWindow(0, 0), kScale100);
    EXPECT_EQ(scaleForWindow(5000, 5000), kScale300);
}

TEST(PanelScale, SizesOfThePanel) {
    const int widths[] = {226, 339, 452, 678}, heights[] = {300, 450, 600, 900};
    for (int scale = kScale100; scale < kPanelScaleCount; ++scale) {
        EXPECT_EQ(scaled(kPanelWidth, scale), widths[scale]);
        EXPECT_EQ(scaled(kPanelHeight, scale), heights[scale]);
    }
}

// What the drawing relies on: every element scaled by itself stays inside the
// rectangle that is restored or copied around it, at every size.
TEST(PanelScale, ElementsStayInsideTheirStripAtEverySize) {
    for (int scale = kScale100; scale < kPanelScaleCount; ++scale) {
        SCOPED_TRACE(kScalePercent[scale]);
        // Each value is rounded by itself, so a scaled position plus a scaled length can miss the
        // scaled sum: at 150 % two lengths of 1 make 2 or 4 pixels, while a length of 2 makes 3.
        auto s = [&](int v) { return scaled(v, scale); };
        const int stripRight = s(kStripX) + s(kStripWidth), stripBottom = s(kStripY) + s(kStripHeight);
        for (int row = 0; row < kLedRows; ++row) {
            // The row's whole offset is scaled, not the pitch alone, so rounding errors don't add
            // up from row to row.
            const int ledTop = s(kLedY + kLedPitch * row), markTop = s(kMarkY + kLedPitch * row);
            EXPECT_LE(ledTop + s(kLedHeight), s(kLedY) + s(kColumnHeight)) << "LED row " << row;
            EXPECT_LE(markTop + s(kMarkHeight), s(kMarkY) + s(kMarkColumnHeight)) << "mark row " << row;
            EXPECT_LE(markTop + s(kMarkHeight), stripBottom);
            // Row 0 has no row above it to overlap.
            if (row > 0) {
                EXPECT_GE(ledTop, s(kLedY + kLedPitch * (row - 1)) + s(kLedHeight)) << "rows overlap";
            }
        }
        EXPECT_LE(s(kMarkRightX) + s(kMarkWidth), stripRight);
        EXPECT_LE(s(kLedX) + s(kLedWidth), s(kMarkRightX)) << "the right mark is clear of the LEDs";
        EXPECT_LE(s(kMarkLeftX) + s(kMarkWidth), s(kLedX)) << "the left mark is clear of the LEDs";
        // This is the furthest right the menu can open and still fit, where one extra pixel from
        // rounding would cross the panel's edge.
        EXPECT_LE(s(kPanelWidth - kMenuWidth) + s(kMenuWidth), s(kPanelWidth)) << "the menu fits at the edge";
        EXPECT_LE(s(kPanelHeight - kMenuHeight) + s(kMenuHeight), s(kPanelHeight));
    }
}

}  // namespace
