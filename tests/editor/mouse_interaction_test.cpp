// Dragging knobs, clicking switches and the splash screen, with what the
// host hears of each change.
#include <cmath>

#include "editor_fixture.h"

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

}  // namespace
