// Dragging knobs, clicking switches, the splash screen and the size menu,
// with what the host hears of each change, at every size.
#include <cmath>

#include "editor_fixture.h"
#include "panel_sizes.h"

namespace {

class MouseTest : public EditorFixture {
protected:
    std::vector<HostCall> automations() { return host.callsOf(audioMasterAutomate); }
};

TEST_F(MouseTest, KnobHitTestsUseClosedSquares) {
    const struct {
        int x, y;
        bool drags;
    } cases[] = {{89, 42, true}, {137, 90, true}, {89, 90, true}, {138, 90, false}, {88, 60, false}, {113, 91, false}};
    for (const auto& c : cases) {
        press(c.x, c.y);
        EXPECT_EQ(editor()->interactionMode() == dvq::DynamicsEditor::kDragging, c.drags) << c.x << "," << c.y;
        release(c.x, c.y);
    }
    press(113, 150);
    EXPECT_EQ(editor()->interactionMode(), dvq::DynamicsEditor::kDragging) << "the Gain knob";
}

TEST_F(MouseTest, DraggingUpFortyPixelsAddsATenth) {
    hostSets(0, 0.5f);
    press(113, 66);
    for (int y = 66; y >= 26; y -= 8) {
        move(113, y);
        tick();
    }
    release(113, 26);
    EXPECT_NEAR(value(0), 0.6f, 1e-6f);
    EXPECT_EQ(dvq::DynamicsEditor::kWidth, 226);
    ASSERT_FALSE(automations().empty());
    EXPECT_EQ(automations().back().index, 0);
    EXPECT_EQ(automations().back().opt, value(0)) << "the host hears every step";
    EXPECT_EQ(effect->pluginInstance().programValue(0, 0), value(0));
    EXPECT_NEAR(engine().engineControls().drive.load(), 1.0 + 0.36 * (15.0 + 600.0 * 0.04), 1e-3);
}

TEST_F(MouseTest, DragPinsAtTheEndsAndTheAnchorStays) {
    hostSets(0, 0.9f);
    press(113, 66);
    move(113, -200);  // far above, outside the window: capture keeps it coming
    tick();
    EXPECT_EQ(value(0), 1.0f);
    move(113, -300);
    tick();
    move(113, -250);  // back down, but still above where 1.0 was reached
    tick();
    EXPECT_EQ(value(0), 1.0f) << "still above the anchor at -200";
    move(113, -190);
    tick();
    EXPECT_NEAR(value(0), 0.975f, 1e-6f);
}

TEST_F(MouseTest, ReleaseBeforeTheTickDropsTheMovement) {
    hostSets(1, 0.4f);
    press(113, 174);
    move(113, 100);
    release(113, 100);
    tick();
    EXPECT_EQ(value(1), 0.4f);
    EXPECT_TRUE(automations().empty());
}

TEST_F(MouseTest, LeftClickTogglesASwitchAndTellsTheHostOnce) {
    const struct {
        float before, after;
    } cases[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.7f, 1.0f}};
    for (const auto& c : cases) {
        hostSets(3, c.before);
        host.clear();
        press(171, 218);
        release(171, 218);
        EXPECT_EQ(value(3), c.after) << c.before;
        ASSERT_EQ(automations().size(), 1u);
        EXPECT_EQ(automations()[0].index, 3);
        EXPECT_EQ(automations()[0].opt, c.after);
    }
    hostSets(3, 0.0f);
    press(212, 284);  // the far corner of the closed rectangle
    EXPECT_EQ(value(3), 1.0f);
    release(212, 284);
    press(213, 284);
    EXPECT_EQ(value(3), 1.0f) << "just outside";
    tick();
    EXPECT_EQ(switchFrame(dvq::SwitchLayouts[1]), 1);
}

TEST_F(MouseTest, RightClicksChangeNoSwitch) {
    for (const dvq::SwitchLayout* s = dvq::SwitchLayouts; s->x != -1; ++s) {
        const float before = value(s->parameter);
        press(s->x + 5, s->y + 5, true);
        release(s->x + 5, s->y + 5, true);
        EXPECT_EQ(value(s->parameter), before);
    }
    EXPECT_TRUE(automations().empty());
}

TEST_F(MouseTest, SplashScreenOpensFromTheLogoOnly) {
    const struct {
        int x, y;
        bool opens;
    } cases[] = {{76, 237, true}, {150, 297, true}, {75, 237, false}, {151, 297, false}, {113, 298, false}};
    for (const auto& c : cases) {
        press(c.x, c.y);
        release(c.x, c.y);
        EXPECT_EQ(editor()->interactionMode() == dvq::DynamicsEditor::kSplash, c.opens) << c.x << "," << c.y;
        if (c.opens) {
            press(0, 0);  // dismiss
            release(0, 0);
        }
    }
}

TEST_F(MouseTest, SplashScreenShowsUntilTheNextPress) {
    tick();
    press(113, 267);
    release(113, 267);
    EXPECT_EQ(editor()->pendingRedraws(), 0x00FFFFFFu);
    tick();
    EXPECT_TRUE(screen() == graphic(dvq::kGraphicSplash));

    // Parameter changes and meter words wait while it is up.
    hostSets(0, 1.0f);
    audioBlockStarts();  // performs the reset the last frame asked for
    engine().minGain = 0.5f;
    tick();
    EXPECT_TRUE(screen() == graphic(dvq::kGraphicSplash));
    EXPECT_EQ(engine().minGain, 0.5f);

    press(113, 267);  // in the hot zone again: only dismisses
    release(113, 267);
    EXPECT_EQ(editor()->interactionMode(), dvq::DynamicsEditor::kIdle);
    tick();
    EXPECT_EQ(knobFrame(dvq::KnobLayouts[0]), 32) << "dismissing redraws everything";
    EXPECT_EQ(ledColumn(), std::make_pair(4, 10)) << "the reduction reached meanwhile";

    press(113, 267);
    release(113, 267);
    press(113, 66);  // on a knob: dismisses and starts no drag
    EXPECT_EQ(editor()->interactionMode(), dvq::DynamicsEditor::kIdle);
    release(113, 66);
    press(113, 267);
    release(113, 267);
    press(5, 5, true);  // a right press dismisses too
    EXPECT_EQ(editor()->interactionMode(), dvq::DynamicsEditor::kIdle);
}

TEST_F(MouseTest, RightPressDuringADragChangesNothingAndEitherReleaseEndsIt) {
    press(113, 66);
    press(171, 218, true);
    EXPECT_EQ(editor()->interactionMode(), dvq::DynamicsEditor::kDragging);
    release(171, 218, true);
    EXPECT_EQ(editor()->interactionMode(), dvq::DynamicsEditor::kIdle);
    EXPECT_TRUE(automations().empty());
}

// A right click on the background opens the size menu, which stays after
// the button's release until the next click: on a row, that row's size is
// chosen; anywhere else, nothing is. (No tick in between: the window stays
// at 100 %.)
TEST_F(MouseTest, SizeMenuStaysOpenAfterItsClickAndTheNextClickChooses) {
    press(150, 120, true);
    release(150, 120, true);
    EXPECT_EQ(editor()->interactionMode(), dvq::DynamicsEditor::kMenu) << "open after the release";
    tick();
    EXPECT_TRUE(shows(screen(), 150, 120 + dvq::kMenuRowHeight, dvq::kMenuWidth, 4 * dvq::kMenuRowHeight,
                      graphic(dvq::kGraphicScaleMenu), 0, dvq::kMenuRowHeight))
        << "the size rows are drawn, none of them chosen";
    const struct {
        int row;            // the row clicked, -1 for a click beside the menu
        int chosenPercent;  // what the user has chosen afterwards
    } cases[] = {{3, 200}, {0, 0}, {4, 300}, {-1, 300}, {1, 100}, {2, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        if (editor()->interactionMode() != dvq::DynamicsEditor::kMenu) {
            press(150, 120, true);
            release(150, 120, true);
        }
        EXPECT_EQ(editor()->interactionMode(), dvq::DynamicsEditor::kMenu);
        const int y = c.row >= 0 ? 120 + c.row * dvq::kMenuRowHeight + dvq::kMenuRowHeight / 2 : 110;
        press(150 + dvq::kMenuWidth / 2, y);
        release(150 + dvq::kMenuWidth / 2, y);
        EXPECT_EQ(editor()->interactionMode(), dvq::DynamicsEditor::kIdle);
        EXPECT_EQ(effect->pluginInstance().panelPercent(), c.chosenPercent);
    }
    EXPECT_TRUE(automations().empty()) << "no parameter changed";
}

TEST_F(MouseTest, PressesCaptureTheMouseAndMovesSetTheArrow) {
    press(10, 10);
    EXPECT_TRUE(windows.mouseCaptured());
    move(20, 20);
    EXPECT_EQ(windows.calls.back(), "SetCursor");
    release(20, 20);
    EXPECT_FALSE(windows.mouseCaptured());
}

// A drag that starts from a value the host set outside the knob's range, or
// NaN, starts from the nearest value the knob shows and never reports NaN.
TEST_F(MouseTest, DragFromAnInvalidValueStartsFromTheNearestValidOne) {
    const struct {
        float hostValue, afterDragUp;
    } cases[] = {{std::nanf(""), 0.1f}, {-3.0f, 0.1f}, {7.0f, 1.0f}};
    for (const auto& c : cases) {
        hostSets(0, c.hostValue);
        host.clear();
        press(113, 66);
        move(113, 26);
        tick();
        release(113, 26);
        EXPECT_NEAR(value(0), c.afterDragUp, 1e-6f) << c.hostValue;
        for (const HostCall& call : automations()) EXPECT_FALSE(std::isnan(call.opt)) << c.hostValue;
    }
}

// At every size the same hand movement over the panel does the same: the
// hit areas are the drawn areas, closed on their right and bottom edges as
// at 100 %, and a knob's range takes 400 pixels of the 100 % panel.
class ScaledMouseTest : public EditorFixture, public ::testing::WithParamInterface<PanelSize> {
protected:
    ScaledMouseTest() { openingFactor = GetParam().factor; }
};

TEST_P(ScaledMouseTest, HitAreasAndDragStepsFollowTheSize) {
    const PanelSize size = GetParam();
    const dvq::KnobLayout& knob = dvq::KnobLayouts[0];
    const int knobLeft = size.px(knob.x), knobTop = size.px(knob.y), knobEdge = knobLeft + size.px(knob.size);
    const struct {
        int x, y;
        bool drags;
    } presses[] = {{knobLeft, knobTop, true},      {knobEdge, knobEdge - knobLeft + knobTop, true},
                   {knobEdge + 1, knobTop, false}, {knobLeft, knobEdge - knobLeft + knobTop + 1, false},
                   {knobLeft - 1, knobTop, false}};
    for (const auto& p : presses) {
        press(p.x, p.y);
        EXPECT_EQ(editor()->interactionMode() == dvq::DynamicsEditor::kDragging, p.drags) << p.x << "," << p.y;
        release(p.x, p.y);
    }

    const dvq::SwitchLayout& boost = dvq::SwitchLayouts[1];
    const int right = size.px(boost.x) + size.px(boost.width), bottom = size.px(boost.y) + size.px(boost.height);
    const struct {
        int x, y;
        float after;
    } clicks[] = {{size.px(boost.x), size.px(boost.y), 1.0f}, {right, bottom, 0.0f},
                  {right + 1, bottom, 0.0f},                  {right, bottom + 1, 0.0f}};
    hostSets(3, 0.0f);
    for (const auto& c : clicks) {
        click(c.x, c.y);
        EXPECT_EQ(value(3), c.after) << c.x << "," << c.y;
    }

    const struct {
        int x, y;
        bool opens;
    } logo[] = {{size.px(dvq::kSplashLeft), size.px(dvq::kSplashTop), true},
                {size.px(dvq::kSplashRight), size.px(dvq::kSplashBottom), true},
                {size.px(dvq::kSplashLeft) - 1, size.px(dvq::kSplashTop), false},
                {size.px(dvq::kSplashRight), size.px(dvq::kSplashBottom) + 1, false}};
    for (const auto& c : logo) {
        click(c.x, c.y);
        EXPECT_EQ(editor()->interactionMode() == dvq::DynamicsEditor::kSplash, c.opens) << c.x << "," << c.y;
        if (c.opens) click(0, 0);  // dismiss
    }

    // Down from the top: 100 pixels of the 100 % panel take a quarter, 4 a
    // hundredth, and 400 the whole range.
    hostSets(0, 1.0f);
    press(knobLeft, knobTop);
    const struct {
        int down;
        float value;
    } steps[] = {{4, 0.99f}, {8, 0.98f}, {100, 0.75f}, {200, 0.5f}, {396, 0.01f}, {400, 0.0f}, {404, 0.0f}};
    for (const auto& step : steps) {
        move(knobLeft, knobTop + size.px(step.down));
        tick();
        EXPECT_NEAR(value(0), step.value, 1e-6f) << step.down << " down";
    }
    release(knobLeft, knobTop + size.px(404));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaledMouseTest, ::testing::ValuesIn(kPanelSizes), panelSizeName);

// The size menu of a right-click on the background, at every size.
class SizeMenuTest : public PanelFixture, public ::testing::WithParamInterface<PanelSize> {
protected:
    SizeMenuTest() { openingFactor = GetParam().factor; }
    bool menuOpen() { return editor()->interactionMode() == dvq::DynamicsEditor::kMenu; }
    // Whether the screen shows the menu with its corner at a point of the
    // layout: every row plain but the chosen one (row 0 while the panel
    // follows the host).
    bool showsMenuAt(int x, int y, int chosenRow) {
        const PanelSize size = GetParam();
        const Pixels& menu = graphic(dvq::kGraphicScaleMenu, size.scale);
        const int width = menu.width / 2, rowHeight = menu.height / dvq::kMenuRows;
        for (int row = 0; row < dvq::kMenuRows; ++row)
            if (!shows(screen(), size.px(x), size.px(y) + row * rowHeight, width, rowHeight, menu,
                       row == chosenRow ? width : 0, row * rowHeight))
                return false;
        return true;
    }
};

TEST_P(SizeMenuTest, OpensOnTheBackgroundOnlyAndStaysOpenAfterTheClick) {
    const PanelSize size = GetParam();
    tick();
    const Pixels panel = screen();
    const dvq::KnobLayout& knob = dvq::KnobLayouts[0];
    const dvq::SwitchLayout& boost = dvq::SwitchLayouts[1];
    const int knobRight = size.px(knob.x) + size.px(knob.size), knobBottom = size.px(knob.y) + size.px(knob.size);
    const int switchRight = size.px(boost.x) + size.px(boost.width);
    const int switchBottom = size.px(boost.y) + size.px(boost.height);
    const struct {
        const char* what;
        int x, y;
        bool opens;
    } cases[] = {
        {"knob", size.px(113), size.px(66), false},
        {"knob's closed corner", knobRight, knobBottom, false},
        {"switch", size.px(190), size.px(250), false},
        {"switch's closed corner", switchRight, switchBottom, false},
        {"beside the switch", switchRight + 1, switchBottom, true},
        {"background", size.px(5), size.px(5), true},
        {"logo", size.px(113), size.px(267), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int x = c.x, y = c.y;
        click(x, y, true);
        EXPECT_EQ(menuOpen(), c.opens) << "after the button's release";
        tick();
        EXPECT_EQ(!(screen() == panel), c.opens);
        if (c.opens) {
            click(x, y, true);  // closes it
            tick();
        }
        EXPECT_TRUE(screen() == panel);
    }
    EXPECT_TRUE(controller.choices().empty());
    EXPECT_EQ(controller.begins, 0) << "no switch changed";
}

TEST_P(SizeMenuTest, SitsAtTheClickOnEvenPixelsAndStaysOnThePanel) {
    const struct {
        int x, y, left, top;
    } cases[] = {{5, 5, 4, 4},       {0, 0, 0, 0},       {9, 299, 8, 230},   {225, 299, 150, 230},
                 {151, 231, 150, 230}, {220, 13, 150, 12}, {149, 229, 148, 228}};
    const PanelSize size = GetParam();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        // The layout's pixel under the click: the last window pixel it covers.
        click(size.px(c.x + 1) - 1, size.px(c.y + 1) - 1, true);
        ASSERT_TRUE(menuOpen());
        tick();
        EXPECT_TRUE(showsMenuAt(c.left, c.top, 0));
        click(0, 0);
        tick();
    }
}

TEST_P(SizeMenuTest, ARowChoosesItsSizeAndAClickElsewhereClosesItAsItWas) {
    const PanelSize size = GetParam();
    const int left = 30, top = 110;  // on the background: the menu's corner for a click there
    const int percents[] = {0, 100, 150, 200, 300};
    for (int row = 0; row < dvq::kMenuRows; ++row) {
        for (bool lastPixel : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "row " << row << (lastPixel ? ", its last pixel" : ""));
            click(size.px(left), size.px(top), true);
            const int y = size.px(top + dvq::kMenuRowHeight * (row + lastPixel)) - lastPixel;
            const int x = lastPixel ? size.px(left + dvq::kMenuWidth) - 1 : size.px(left);
            click(x, y);
            EXPECT_FALSE(menuOpen());
            ASSERT_FALSE(controller.choices().empty());
            EXPECT_EQ(controller.choices().back(), percents[row]);
            tick();  // the panel takes the chosen size, and the host is asked for it
            const int shown = row == 0 ? size.scale : row - 1;
            EXPECT_EQ(screen().width, dvq::scaled(226, shown));
            if (shown != size.scale) {
                ASSERT_FALSE(controller.sizeRequests().empty());
                EXPECT_EQ(controller.sizeRequests().back(),
                          std::make_pair(dvq::scaled(226, shown), dvq::scaled(300, shown)));
            }
            controller.chosen = 0;  // back to following the host
            tick();
        }
    }

    tick();
    const Pixels panel = screen();
    const std::size_t choices = controller.choices().size();
    const struct {
        const char* what;
        int x, y;
        bool right;
    } closers[] = {
        {"a left click below it", left, top + dvq::kMenuHeight, false},
        {"a left click beside it", left + dvq::kMenuWidth, top, false},
        {"a left click on a switch", 190, 250, false},
        {"a right click on it", left + 10, top + 10, true},
        {"a right click elsewhere", 5, 5, true},
    };
    for (const auto& c : closers) {
        SCOPED_TRACE(c.what);
        click(size.px(left), size.px(top), true);
        tick();
        ASSERT_TRUE(showsMenuAt(left, top, 0));
        click(size.px(c.x), size.px(c.y), c.right);
        EXPECT_FALSE(menuOpen());
        tick();
        EXPECT_TRUE(screen() == panel) << "the pixels under it are back";
    }
    EXPECT_EQ(controller.choices().size(), choices);
    EXPECT_EQ(controller.begins, 0) << "no switch changed";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeMenuTest, ::testing::ValuesIn(kPanelSizes), panelSizeName);

// A size change in the middle of a drag: the window grows or shrinks from
// its corner under a hand that has not moved, and the drag goes on from the
// value it reached, each further movement counting at the new size.
TEST_F(PanelFixture, ADragGoesOnThroughASizeChange) {
    const struct {
        double from, to;
    } cases[] = {{1.0, 2.0}, {2.0, 1.5}, {1.5, 3.0}, {3.0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        panel.setHostScale(c.from);
        tick();
        const int from = dvq::scaleForFactor(c.from), to = dvq::scaleForFactor(c.to);
        controller.values[0] = 0.5f;
        controller.begins = controller.ends = 0;
        const int x = dvq::scaled(113, from), y = dvq::scaled(66, from);
        press(x, y);
        const int handY = y - dvq::scaled(16, from);  // 16 pixels of the 100 % panel up
        move(x, handY);
        panel.setHostScale(c.to);
        tick();
        ASSERT_EQ(screen().width, dvq::scaled(226, to));
        EXPECT_EQ(editor()->interactionMode(), dvq::DynamicsEditor::kDragging);
        EXPECT_NEAR(controller.values[0].load(), 0.54f, 1e-6f) << "the movement counts at the size it was made at";
        move(x, handY);
        tick();
        EXPECT_NEAR(controller.values[0].load(), 0.54f, 1e-6f) << "nor does the hand that stays";
        move(x, handY - dvq::scaled(8, to));
        tick();
        EXPECT_NEAR(controller.values[0].load(), 0.56f, 1e-6f);
        release(x, handY - dvq::scaled(8, to));
        EXPECT_EQ(controller.begins, 1);
        EXPECT_EQ(controller.ends, 1);
    }
}

}  // namespace
