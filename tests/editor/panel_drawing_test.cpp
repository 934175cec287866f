// What the panel shows: controls at their values, the clip LED and meters,
// at every size.
#include "editor_fixture.h"
#include "engine/meter_scale.h"
#include "panel_sizes.h"

namespace {

using dvq::KnobLayouts;
using dvq::SwitchLayouts;

class PanelDrawingTest : public EditorFixture {};

// Default values decide the expected frames: knob frame 49 is the one a value of 0 gives. The
// screen must equal the back buffer after a single tick, so the first frame has to reach the
// window whole.
TEST_F(PanelDrawingTest, FirstFrameDrawsThePanelWhole) {
    tick();
    EXPECT_TRUE(screen() == *windows.pixelsOf(editor()->backBuffer()));
    // The logo area is drawn nowhere but by the background.
    EXPECT_TRUE(shows(screen(), 76, 237, 75, 61, graphic(dvq::kGraphicBackground), 76, 237));
    EXPECT_EQ(knobFrame(KnobLayouts[0]), 49);
    EXPECT_EQ(switchFrame(SwitchLayouts[3]), 1) << "Stereo link is on in the default program";
}

// Frame numbers don't run in value order. They climb from 49 at 0 through 64 at a quarter to 80 at
// half, then start again low, so 0.999 and 1.0 end at 31 and 32.
TEST_F(PanelDrawingTest, KnobFramesFollowTheValue) {
    const struct {
        float value;
        int frame;
    } cases[] = {{0.5f, 80}, {1.0f, 32}, {0.0f, 49}, {0.999f, 31}, {0.25f, 64}};
    // The first frame draws everything; ticking before the loop makes each case test the redraw of
    // a changed value over the frame shown before.
    tick();
    for (const auto& c : cases) {
        hostSets(0, c.value);
        hostSets(1, c.value);
        tick();
        EXPECT_EQ(knobFrame(KnobLayouts[0]), c.frame) << c.value;
        EXPECT_EQ(knobFrame(KnobLayouts[1]), c.frame) << c.value;
    }
}

// A switch is lit when its value cut to a whole number is 1: 1.5 lights it, while 0.7 (cut to 0)
// and 2.0 don't.
TEST_F(PanelDrawingTest, SwitchFramesShowOnlyExactlyOn) {
    tick();
    const struct {
        float value;
        int frame;
    } cases[] = {{0.7f, 0}, {1.0f, 1}, {0.0f, 0}, {2.0f, 0}, {1.5f, 1}};
    for (const auto& c : cases) {
        for (int parameter : {2, 3, 4, 5}) hostSets(parameter, c.value);
        tick();
        // The table ends at an entry whose x is -1. Its order isn't that of the parameters, so a
        // failure names the entry's own parameter.
        for (const dvq::SwitchLayout* s = SwitchLayouts; s->x != -1; ++s)
            EXPECT_EQ(switchFrame(*s), c.frame) << "parameter " << s->parameter << " at " << c.value;
    }
}

TEST_F(PanelDrawingTest, ChannelParametersRedrawNothing) {
    tick(2);
    const Pixels before = screen();
    hostSets(6, 0.0f);
    hostSets(7, 1.0f);
    // Parameter n sets bit n + 2, so 6 and 7 give bits 8 and 9. The exact comparison also requires
    // that the two ticks above left nothing pending.
    EXPECT_EQ(editor()->pendingRedraws(), 256u | 512u);
    tick();
    EXPECT_TRUE(screen() == before);
}

TEST_F(PanelDrawingTest, ClipLedFadesOverElevenTicks) {
    tick();
    // A block's start puts the meter words back to their reset values, so the test writes a
    // reading after it; written before, the reading could be wiped.
    audioBlockStarts();
    engine().clipHold = 10;  // the block clipped
    const Pixels& clip = graphic(dvq::kGraphicClipLeds);
    // Frame 10 is the first shown and frame 0 the last, each cut from the picture at frame times
    // the LED's height. The countdown goes on although the engine's word stays at 10.
    for (int frame = 10; frame >= 0; --frame) {
        tick();
        EXPECT_TRUE(shows(screen(), dvq::kClipX, dvq::kClipY, dvq::kClipWidth, dvq::kClipHeight, clip, 0,
                          frame * dvq::kClipHeight))
            << "frame " << frame;
    }
    EXPECT_EQ(engine().clipHold, 10) << "the editor writes no meter word";
    const std::size_t calls = windows.calls.size();
    audioBlockStarts();
    EXPECT_EQ(engine().clipHold, -1) << "the reset the frames asked for";
    // With the hold at -1 the LED isn't drawn as a dark frame: the background's own pixels come
    // back in its place.
    tick();
    EXPECT_TRUE(shows(screen(), dvq::kClipX, dvq::kClipY, dvq::kClipWidth, dvq::kClipHeight,
                      graphic(dvq::kGraphicBackground), dvq::kClipX, dvq::kClipY));
    EXPECT_GT(windows.calls.size(), calls);
}

TEST(MeterPosition, Examples) {
    // The scale is acquired before the first lookup and released after the last, since this test
    // has no editor fixture around it.
    dvq::MeterScale::acquire();
    const struct {
        float level;
        int position;
    } cases[] = {{1.0f, 0}, {2.0f, 0}, {-1.0f, 0}, {0.5f, 94}, {0.25f, 147}, {0.1f, 160}, {0.0f, 188}, {1e-9f, 188}};
    // Position 0 is the top, for 1.0 and louder, and 188 the silent end. The scale isn't linear:
    // halving 1.0 moves 94 positions, halving again only 53, to 147.
    for (const auto& c : cases) EXPECT_EQ(dvq::DynamicsEditor::meterPosition(c.level), c.position) << c.level;
    dvq::MeterScale::release();
}

TEST_F(PanelDrawingTest, GainReductionColumnRowsAndFall) {
    tick();
    audioBlockStarts();
    engine().minGain = 0.5f;  // position 94: four rows and 10 of the fifth
    tick();
    // The pair is full rows and the lit part of the next. A row takes 21 positions, so 94 is 4 *
    // 21 + 10; a second value of -1 means no partly lit row.
    EXPECT_EQ(ledColumn(), std::make_pair(4, 10));
    EXPECT_EQ(engine().minGain, 0.5f) << "the audio thread resets the word";
    EXPECT_EQ(engine().meterReadings().minGain, 1.0f) << "which reads as reset until then";
    audioBlockStarts();
    EXPECT_EQ(engine().minGain, 1.0f);

    engine().minGain = 0.0f;  // the deepest position, 188
    tick();
    EXPECT_EQ(ledColumn(), std::make_pair(9, -1)) << "every row fully lit";
    int ticks = 0;
    // A deeper reading shows at once, but the column recovers by 4 positions a tick: 188 / 4 = 47.
    // The limit of 100 ends the loop if it never empties.
    while (ledColumn() != std::make_pair(0, 0) && ticks < 100) {
        tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 47);
}

TEST_F(PanelDrawingTest, OutputMarksFollowThePeak) {
    tick();
    EXPECT_EQ(markRow(), 8) << "silence";
    audioBlockStarts();
    engine().outputPeak = 1.5f;
    tick();
    EXPECT_EQ(markRow(), 0);
    audioBlockStarts();
    EXPECT_EQ(engine().outputPeak, 0.0f);
    engine().outputPeak = 0.25f;  // position 147, row 7, below the marks: they fall slowly
    tick(4);
    EXPECT_EQ(markRow(), 0);
    // The 0.25 peak doesn't hold the marks at row 7. A fall of 4 positions a tick fits both
    // checks: 16 after four ticks is still in row 0, and 176 after 44 is in row 8.
    tick(40);
    EXPECT_EQ(markRow(), 8);
}

TEST_F(PanelDrawingTest, CopyAllRedrawsTheMeterStripAndCopiesEverything) {
    tick(2);
    // Taken and given back at once, only to learn which handle the window's blits will carry as
    // their target.
    const dvq::SurfaceHandle windowDC = windows.windowSurface(window);
    windows.releaseWindowSurface(window, windowDC);
    windows.blits.clear();
    editor()->requestRedraw(2);
    tick();
    // The column and both mark columns are restored from the background and
    // drawn again; the strip is not copied on its own, the whole panel is.
    auto copiedTo = [&](dvq::SurfaceHandle target, int x, int y, int w, int h) {
        return std::count_if(windows.blits.begin(), windows.blits.end(), [&](const auto& b) {
            return b.target == target && b.x == x && b.y == y && b.width == w && b.height == h;
        });
    };
    const dvq::SurfaceHandle back = editor()->backBuffer();
    EXPECT_EQ(copiedTo(back, dvq::kLedX, dvq::kLedY, dvq::kLedWidth, dvq::kColumnHeight), 1);
    EXPECT_EQ(copiedTo(back, dvq::kMarkLeftX, dvq::kMarkY, dvq::kMarkWidth, dvq::kMarkColumnHeight), 1);
    EXPECT_EQ(copiedTo(back, dvq::kMarkRightX, dvq::kMarkY, dvq::kMarkWidth, dvq::kMarkColumnHeight), 1);
    EXPECT_EQ(copiedTo(windowDC, dvq::kStripX, dvq::kStripY, dvq::kStripWidth, dvq::kStripHeight), 0);
    EXPECT_EQ(copiedTo(windowDC, 0, 0, 226, 300), 1);
    EXPECT_EQ(windows.blits.back().target, windowDC) << "the whole copy comes last";

    // With nothing requested and the meters still, a frame copies nothing.
    windows.blits.clear();
    tick();
    EXPECT_TRUE(windows.blits.empty());
}

// At every size the panel is what that size's pictures compose to, the
// splash screen that size's picture; the host's factor chose the size.
class ScaledPanelTest : public EditorFixture, public ::testing::WithParamInterface<PanelSize> {
protected:
    // googletest runs the constructor before SetUp, so the factor is already set when SetUp runs.
    ScaledPanelTest() { openingFactor = GetParam().factor; }
};

TEST_P(ScaledPanelTest, ShowsTheCompositionOfItsSizesPictures) {
    const PanelSize size = GetParam();
    // The cases share one editor and go from quiet to loud. Meters rise at once but fall slowly,
    // so one tick is enough here, while the reverse order would catch them in mid-fall. The view
    // lists switches in layout order, with the noise gate before stereo link: {1, 0, 0, 1} is
    // expected as {1, 0, 1, 0}.
    const struct {
        const char* what;
        float reduction, gain, switches[4];  // Comp/Limit, Boost, Stereo link, Noise gate
        float minGain, peak;
        bool clipped;
        PanelView view;
    } cases[] = {
        {"at rest", 0.0f, 0.5f, {0, 0, 0, 0}, 1.0f, 0.0f, false, {{49, 80}, {0, 0, 0, 0}, 0, 0, 8, -1}},
        {"loud", 1.0f, 0.25f, {1, 1, 1, 1}, 0.5f, 1.5f, true, {{32, 64}, {1, 1, 1, 1}, 4, 10, 0, 10}},
        {"deepest", 0.999f, 1.0f, {1, 0, 0, 1}, 0.0f, 1.5f, true, {{31, 32}, {1, 0, 1, 0}, 9, -1, 0, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hostSets(0, c.reduction);
        hostSets(1, c.gain);
        for (int i = 0; i < 4; ++i) hostSets(2 + i, c.switches[i]);
        audioBlockStarts();
        engine().minGain = c.minGain;
        engine().outputPeak = c.peak;
        if (c.clipped) engine().clipHold = 10;
        tick();
        // Sizes are asserted first, so a wrongly sized screen stops the test before its pixels are
        // compared.
        ASSERT_EQ(screen().width, size.px(226));
        ASSERT_EQ(screen().height, size.px(300));
        EXPECT_TRUE(screen() == composedPanel(size.scale, c.view));
    }
    click(size.px(113), size.px(267));  // the logo
    tick();
    EXPECT_TRUE(screen() == graphic(dvq::kGraphicSplash, size.scale));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaledPanelTest, ::testing::ValuesIn(kPanelSizes), panelSizeName);

}  // namespace
