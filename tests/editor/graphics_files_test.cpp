// The committed bitmaps keep the rules the drawing code depends on.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/bitmap_decoder.h"
#include "editor/control_layout.h"

namespace {

using dvq::DecodedBitmap;

DecodedBitmap load(int slot) {
    const std::string path = std::string(DVQ_GRAPHICS_DIR) + "/" + dvq::Graphics[slot].fileName;
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    DecodedBitmap bitmap;
    EXPECT_TRUE(dvq::decodeBmp(bytes.data(), bytes.size(), bitmap)) << path;
    return bitmap;
}

const std::uint8_t* pixel(const DecodedBitmap& b, int x, int y) { return &b.bgr[(std::size_t(y) * b.width + x) * 3]; }

bool sameRegion(const DecodedBitmap& a, int ax, int ay, const DecodedBitmap& b, int bx, int by, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                if (pixel(a, ax + x, ay + y)[c] != pixel(b, bx + x, by + y)[c]) return false;
    return true;
}

TEST(GraphicsFiles, SizesMatchTheLayout) {
    for (int slot = 0; slot < dvq::kNumGraphics; ++slot) {
        const DecodedBitmap bitmap = load(slot);
        EXPECT_EQ(bitmap.width, dvq::Graphics[slot].width) << dvq::Graphics[slot].fileName;
        EXPECT_EQ(bitmap.height, dvq::Graphics[slot].height) << dvq::Graphics[slot].fileName;
    }
}

// AND with the mask keeps the panel outside the disc and clears it inside;
// OR with a frame then adds nothing outside.
TEST(GraphicsFiles, KnobMaskIsBlackInsideAndWhiteOutside) {
    const DecodedBitmap knob = load(dvq::kGraphicKnob);
    int black = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const std::uint8_t* m = pixel(knob, x, y);
            const bool isBlack = m[0] == 0 && m[1] == 0 && m[2] == 0;
            const bool isWhite = m[0] == 255 && m[1] == 255 && m[2] == 255;
            ASSERT_TRUE(isBlack || isWhite) << x << "," << y;
            black += isBlack;
            if (isWhite)
                for (int frame = 1; frame <= dvq::kKnobFrames; ++frame) {
                    const std::uint8_t* p = pixel(knob, frame * 48 + x, y);
                    ASSERT_EQ(p[0] | p[1] | p[2], 0) << "frame " << frame << " at " << x << "," << y;
                }
        }
    EXPECT_EQ(pixel(knob, 24, 24)[0], 0) << "the centre is inside the disc";
    EXPECT_EQ(pixel(knob, 0, 0)[0], 255) << "the corner is outside";
    EXPECT_GT(black, 1500);
}

TEST(GraphicsFiles, UnlitLedsMatchTheBackground) {
    const DecodedBitmap background = load(dvq::kGraphicBackground);
    const DecodedBitmap leds = load(dvq::kGraphicLeds);
    const DecodedBitmap clip = load(dvq::kGraphicClipLeds);
    for (int row = 0; row < dvq::kLedRows; ++row)
        EXPECT_TRUE(sameRegion(background, dvq::kLedX, dvq::kLedY + row * dvq::kLedPitch, leds, 0, 0, dvq::kLedWidth,
                               dvq::kLedHeight))
            << "row " << row;
    EXPECT_TRUE(sameRegion(background, dvq::kClipX, dvq::kClipY, clip, 0, 0, dvq::kClipWidth, dvq::kClipHeight));
    EXPECT_FALSE(sameRegion(leds, 0, 0, leds, 20 * dvq::kLedWidth, 0, dvq::kLedWidth, dvq::kLedHeight))
        << "the lit frame differs";
}

TEST(GraphicsFiles, KnobFramesTurnClockwiseFromStraightUp) {
    const DecodedBitmap knob = load(dvq::kGraphicKnob);
    // The pointer is the brightest thing on the cap: find it near the rim.
    auto brightestAngle = [&](int frame) {
        int best = -1, bestX = 0, bestY = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const double dx = x + 0.5 - 24, dy = y + 0.5 - 24, r = std::sqrt(dx * dx + dy * dy);
                if (r < 14 || r > 19) continue;
                const std::uint8_t* p = pixel(knob, frame * 48 + x, y);
                if (p[0] + p[1] + p[2] > best) best = p[0] + p[1] + p[2], bestX = x, bestY = y;
            }
        return std::atan2(bestX + 0.5 - 24, 24 - (bestY + 0.5)) * 180.0 / 3.14159265358979;
    };
    EXPECT_NEAR(brightestAngle(1), 0.0, 8.0);
    EXPECT_NEAR(brightestAngle(21), 90.0, 8.0);
    EXPECT_NEAR(brightestAngle(41), 180.0 * (brightestAngle(41) > 0 ? 1 : -1), 8.0);
    EXPECT_NEAR(brightestAngle(61), -90.0, 8.0);
}

}  // namespace
