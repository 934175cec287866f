// The committed bitmaps keep the rules the drawing code depends on, at every
// panel size: 100 % in the graphics folder itself, each other size in the
// subfolder named by its percentage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/bitmap_decoder.h"
#include "editor/control_layout.h"
#include "editor/panel_scale.h"

namespace {

using dvq::DecodedBitmap;

std::string folder(int scale) {
    std::string dir = DVQ_GRAPHICS_DIR;
    if (scale != dvq::kScale100) dir += "/" + std::to_string(dvq::kScalePercent[scale]);
    return dir;
}

DecodedBitmap load(int slot, int scale) {
    const std::string path = folder(scale) + "/" + dvq::Graphics[slot].fileName;
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    DecodedBitmap bitmap;
    EXPECT_TRUE(dvq::decodeBmp(bytes.data(), bytes.size(), bitmap)) << path;
    return bitmap;
}

const std::uint8_t* pixel(const DecodedBitmap& b, int x, int y) { return &b.bgr[(std::size_t(y) * b.width + x) * 3]; }

bool samePixel(const DecodedBitmap& a, int ax, int ay, const DecodedBitmap& b, int bx, int by) {
    return std::memcmp(pixel(a, ax, ay), pixel(b, bx, by), 3) == 0;
}

bool sameRegion(const DecodedBitmap& a, int ax, int ay, const DecodedBitmap& b, int bx, int by, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!samePixel(a, ax + x, ay + y, b, bx + x, by + y)) return false;
    return true;
}

// The pixels `border` wide along the edges of a w x h region are the same.
bool sameEdges(const DecodedBitmap& a, int ax, int ay, const DecodedBitmap& b, int bx, int by, int w, int h,
               int border) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool onEdge = x < border || y < border || x >= w - border || y >= h - border;
            if (onEdge && !samePixel(a, ax + x, ay + y, b, bx + x, by + y)) return false;
        }
    return true;
}

// The output marks and the column each stands in.
struct Mark {
    int slot, x;
};
constexpr Mark kMarks[] = {{dvq::kGraphicOutLeft, dvq::kMarkLeftX}, {dvq::kGraphicOutRight, dvq::kMarkRightX}};

class GraphicsFiles : public ::testing::TestWithParam<int> {
protected:
    int scale() const { return GetParam(); }
    int px(int length) const { return dvq::scaled(length, scale()); }
    double factor() const { return dvq::kScaleHalves[scale()] / 2.0; }
    DecodedBitmap load(int slot) const { return ::load(slot, scale()); }
    // The 100 % pixel a device pixel lies in, by the scaled edges.
    int cellOf(int devicePixel) const {
        int cell = 0;
        while (px(cell + 1) <= devicePixel) ++cell;
        return cell;
    }
};

INSTANTIATE_TEST_SUITE_P(EverySize, GraphicsFiles, ::testing::Range(int(dvq::kScale100), int(dvq::kPanelScaleCount)),
                         [](const ::testing::TestParamInfo<int>& size) {
                             return "At" + std::to_string(dvq::kScalePercent[size.param]) + "Percent";
                         });

TEST_P(GraphicsFiles, SizesMatchTheLayout) {
    for (int slot = 0; slot < dvq::kNumGraphics; ++slot) {
        const DecodedBitmap bitmap = load(slot);
        EXPECT_EQ(bitmap.width, dvq::graphicWidth(slot, scale())) << dvq::Graphics[slot].fileName;
        EXPECT_EQ(bitmap.height, dvq::graphicHeight(slot, scale())) << dvq::Graphics[slot].fileName;
    }
}

// AND with the mask keeps the panel outside the disc and clears it inside;
// OR with a frame then adds nothing outside. The disc is centred in the
// frame, 23 layout units in radius.
TEST_P(GraphicsFiles, KnobMaskIsBlackInsideAndWhiteOutside) {
    const DecodedBitmap knob = load(dvq::kGraphicKnob);
    const int size = knob.height;
    const double centre = size / 2.0, radius = 23.0 * factor();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* m = pixel(knob, x, y);
            const bool isBlack = m[0] == 0 && m[1] == 0 && m[2] == 0;
            const bool isWhite = m[0] == 255 && m[1] == 255 && m[2] == 255;
            ASSERT_TRUE(isBlack || isWhite) << x << "," << y;
            const double r = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            ASSERT_TRUE(isBlack || r >= radius - 1) << "inside the disc at " << x << "," << y;
            ASSERT_TRUE(isWhite || r <= radius + 1) << "outside the disc at " << x << "," << y;
            if (isWhite)
                for (int frame = 1; frame <= dvq::kKnobFrames; ++frame) {
                    const std::uint8_t* p = pixel(knob, frame * size + x, y);
                    ASSERT_EQ(p[0] | p[1] | p[2], 0) << "frame " << frame << " at " << x << "," << y;
                }
        }
}

TEST_P(GraphicsFiles, KnobFramesTurnClockwiseFromStraightUp) {
    const DecodedBitmap knob = load(dvq::kGraphicKnob);
    const int size = knob.height;
    const double centre = size / 2.0;
    // The pointer is the brightest thing on the cap: find it near the rim.
    auto brightestAngle = [&](int frame) {
        int best = -1, bestX = 0, bestY = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double r = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
                if (r < 14 * factor() || r > 19 * factor()) continue;
                const std::uint8_t* p = pixel(knob, frame * size + x, y);
                if (p[0] + p[1] + p[2] > best) best = p[0] + p[1] + p[2], bestX = x, bestY = y;
            }
        return std::atan2(bestX + 0.5 - centre, centre - (bestY + 0.5)) * 180.0 / 3.14159265358979;
    };
    EXPECT_NEAR(brightestAngle(1), 0.0, 8.0);
    EXPECT_NEAR(brightestAngle(21), 90.0, 8.0);
    EXPECT_NEAR(brightestAngle(41), 180.0 * (brightestAngle(41) > 0 ? 1 : -1), 8.0);
    EXPECT_NEAR(brightestAngle(61), -90.0, 8.0);
}

// The editor restores an unlit LED from the background and lights one with a
// strip frame at the same place: frame 0 must be the background's pixels at
// every row, where the editor puts them.
TEST_P(GraphicsFiles, UnlitLedsMatchTheBackground) {
    const DecodedBitmap background = load(dvq::kGraphicBackground);
    const DecodedBitmap leds = load(dvq::kGraphicLeds);
    const DecodedBitmap clip = load(dvq::kGraphicClipLeds);
    const int ledWidth = px(dvq::kLedWidth), ledHeight = px(dvq::kLedHeight);
    for (int row = 0; row < dvq::kLedRows; ++row)
        EXPECT_TRUE(sameRegion(background, px(dvq::kLedX), px(dvq::kLedY + row * dvq::kLedPitch), leds, 0, 0,
                               ledWidth, ledHeight))
            << "row " << row;
    const int clipWidth = px(dvq::kClipWidth), clipHeight = px(dvq::kClipHeight);
    EXPECT_TRUE(sameRegion(background, px(dvq::kClipX), px(dvq::kClipY), clip, 0, 0, clipWidth, clipHeight));
    EXPECT_FALSE(sameRegion(leds, 0, 0, leds, (dvq::kLedFrames - 1) * ledWidth, 0, ledWidth, ledHeight))
        << "the lit frame differs";
    EXPECT_FALSE(sameRegion(clip, 0, 0, clip, 0, (dvq::kClipFrames - 1) * clipHeight, clipWidth, clipHeight))
        << "the lit frame differs";
}

// Switch frames and output marks replace the background where they sit; at
// their edges they are the background's own pixels, so they show no seam.
TEST_P(GraphicsFiles, SwitchesAndMarksAreDrawnOverTheirPlaceOnTheBackground) {
    const DecodedBitmap background = load(dvq::kGraphicBackground);
    for (const dvq::SwitchLayout* s = dvq::SwitchLayouts; s->x != -1; ++s) {
        const DecodedBitmap strip = load(s->graphic);
        const int width = px(s->width), height = px(s->height);
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_TRUE(sameEdges(strip, frame * width, 0, background, px(s->x), px(s->y), width, height, 1))
                << dvq::Graphics[s->graphic].fileName << " frame " << frame;
    }
    for (const Mark& m : kMarks) {
        const DecodedBitmap mark = load(m.slot);
        const int width = px(dvq::kMarkWidth), height = px(dvq::kMarkHeight);
        EXPECT_TRUE(sameRegion(mark, 0, 0, background, px(m.x), px(dvq::kMarkY), width, px(1)))
            << dvq::Graphics[m.slot].fileName << " top";
        EXPECT_TRUE(sameRegion(mark, 0, height - px(1), background, px(m.x), px(dvq::kMarkY) + height - px(1), width,
                               px(1)))
            << dvq::Graphics[m.slot].fileName << " bottom";
    }
}

// The pixel drawings, the 5 x 7 font and the marks' wedges, are the 100 %
// pixels each enlarged to the block between its scaled edges: whole pixels,
// the same design.
TEST_P(GraphicsFiles, PixelDrawingsAreThe100PercentPixelsInBlocks) {
    const DecodedBitmap numbers = load(dvq::kGraphicNumbers);
    const DecodedBitmap numbers100 = ::load(dvq::kGraphicNumbers, dvq::kScale100);
    const dvq::GraphicInfo& font = dvq::Graphics[dvq::kGraphicNumbers];
    const int glyphWidth = font.width / font.framesAcross, width = px(glyphWidth);
    for (int glyph = 0; glyph < font.framesAcross; ++glyph)
        for (int y = 0; y < numbers.height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_TRUE(samePixel(numbers, glyph * width + x, y, numbers100, glyph * glyphWidth + cellOf(x),
                                      cellOf(y)))
                    << "glyph " << glyph << " at " << x << "," << y;

    // A mark's wedge is where it differs from the background under it.
    const DecodedBitmap background = load(dvq::kGraphicBackground);
    const DecodedBitmap background100 = ::load(dvq::kGraphicBackground, dvq::kScale100);
    for (const Mark& m : kMarks) {
        const DecodedBitmap mark = load(m.slot), mark100 = ::load(m.slot, dvq::kScale100);
        for (int y = 0; y < mark.height; ++y)
            for (int x = 0; x < mark.width; ++x) {
                const int x100 = cellOf(x), y100 = cellOf(y);
                const bool lit = !samePixel(mark, x, y, background, px(m.x) + x, px(dvq::kMarkY) + y);
                const bool lit100 = !samePixel(mark100, x100, y100, background100, m.x + x100, dvq::kMarkY + y100);
                ASSERT_EQ(lit, lit100) << dvq::Graphics[m.slot].fileName << " at " << x << "," << y;
                ASSERT_TRUE(!lit || samePixel(mark, x, y, mark100, x100, y100)) << "the wedge's colour";
            }
    }
}

// The editor draws frame 0 whole and then the chosen row's rectangle from
// frame 1: every row must look chosen there, and the frames' shared edge
// must not show a seam.
TEST_P(GraphicsFiles, SizeMenuShowsEveryRowPlainAndChosen) {
    const DecodedBitmap menu = load(dvq::kGraphicScaleMenu);
    const int width = px(dvq::kMenuWidth), height = px(dvq::kMenuHeight), rowHeight = px(dvq::kMenuRowHeight);
    for (int row = 0; row < dvq::kMenuRows; ++row) {
        const int top = px(row * dvq::kMenuRowHeight);
        EXPECT_FALSE(sameRegion(menu, 0, top, menu, width, top, width, rowHeight))
            << "row " << row << " looks chosen";
        if (row > 0) {
            EXPECT_FALSE(sameRegion(menu, 0, top, menu, 0, px((row - 1) * dvq::kMenuRowHeight), width, rowHeight))
                << "row " << row << " has its own name";
        }
    }
    EXPECT_TRUE(sameEdges(menu, 0, 0, menu, width, 0, width, height, px(1)));
}

}  // namespace
