// The editor's window, timer and process-wide graphics on the in-memory
// window system, including a window system that refuses.
#include "editor_fixture.h"

namespace {

class EditorWindowTest : public EditorFixture {};

TEST_F(EditorWindowTest, RectangleIsFixed) {
    ERect* rect = nullptr;
    ASSERT_TRUE(editor()->getRect(&rect));
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 300);
    EXPECT_EQ(rect->right, 226);
}

TEST_F(EditorWindowTest, OpenWantsEverythingAndTicksEvery30ms) {
    EXPECT_EQ(editor()->pendingRedraws(), 0xFFFFFFFFu);
    EXPECT_TRUE(editor()->isOpen());
    EXPECT_EQ(dvq::DynamicsEditor::openEditorCount(), 1);
    EXPECT_EQ(windows.bitmapLoads(), 12u);
    tick();
    EXPECT_EQ(editor()->pendingRedraws(), 0u);
}

TEST_F(EditorWindowTest, ExposeAsksForACopyOnlyWhenNothingIsPending) {
    std::intptr_t result = 0;
    tick();
    EXPECT_FALSE(editor()->handleMessage(dvq::kMessagePaint, 0, 0, result));
    EXPECT_EQ(editor()->pendingRedraws(), 2u);
    editor()->takeRedrawRequests();
    editor()->requestRedraw(16);
    editor()->handleMessage(dvq::kMessagePaint, 0, 0, result);
    EXPECT_EQ(editor()->pendingRedraws(), 16u);

    editor()->takeRedrawRequests();
    EXPECT_TRUE(editor()->handleMessage(dvq::kMessageEraseBackground, 0, 0, result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(editor()->pendingRedraws(), 2u);
    EXPECT_FALSE(editor()->handleMessage(dvq::kMessageEraseBackground, 0, 0, result)) << "requests pending";
}

TEST_F(EditorWindowTest, ForeignTimerDoesNothing) {
    windows.send(window, dvq::kMessageTimer, 7, 0);
    EXPECT_EQ(editor()->pendingRedraws(), 0xFFFFFFFFu);
}

TEST_F(EditorWindowTest, TwoEditorsShareTheGraphics) {
    dvq::DynamicsEffect* second = createEffect();
    int otherParent = 0;
    ASSERT_TRUE(second->editorPanel()->open(&otherParent));
    EXPECT_EQ(windows.bitmapLoads(), 12u) << "loaded once for the process";
    EXPECT_EQ(windows.classRegistrations(), 1);
    EXPECT_EQ(dvq::DynamicsEditor::openEditorCount(), 2);

    editor()->close();
    editor()->close();  // a second close does nothing
    EXPECT_EQ(dvq::DynamicsEditor::openEditorCount(), 1);
    EXPECT_TRUE(windows.classRegistered());
    dvq::WindowHandle otherWindow = second->editorPanel()->windowHandle();
    windows.tick(otherWindow);
    EXPECT_EQ(windows.screen(otherWindow).bgr, windows.pixelsOf(second->editorPanel()->backBuffer())->bgr);
    EXPECT_TRUE(shows(windows.screen(otherWindow), 0, 0, 226, 20, graphic(dvq::kGraphicBackground), 0, 0));

    second->editorPanel()->close();
    EXPECT_FALSE(windows.classRegistered());
    EXPECT_EQ(windows.liveBitmaps(), 0u);
    EXPECT_EQ(windows.liveSurfaces(), 0u);
    EXPECT_EQ(windows.liveWindows(), 0u);

    ASSERT_TRUE(editor()->open(&parentWindow));
    EXPECT_EQ(windows.classRegistrations(), 2);
    EXPECT_EQ(windows.bitmapLoads(), 24u) << "loaded anew";
    closeEffect(second);
}

TEST_F(EditorWindowTest, DeletingTheEffectClosesItsWindow) {
    closeEffect(effect);
    EXPECT_EQ(windows.liveWindows(), 0u);
    EXPECT_EQ(windows.liveSurfaces(), 0u);
    EXPECT_EQ(windows.liveBitmaps(), 0u);
    EXPECT_FALSE(windows.classRegistered());
    EXPECT_EQ(dvq::DynamicsEditor::openEditorCount(), 0);
}

TEST_F(EditorWindowTest, RepeatedOpenAndCloseLeavesNothing) {
    for (int i = 0; i < 200; ++i) {
        editor()->close();
        ASSERT_TRUE(editor()->open(&parentWindow));
        windows.tick(editor()->windowHandle());
    }
    editor()->close();
    EXPECT_EQ(windows.liveWindows(), 0u);
    EXPECT_EQ(windows.liveSurfaces(), 0u);
    EXPECT_EQ(windows.liveBitmaps(), 0u);
}

// Each refusal leaves the editor closed with nothing made, and safe to use.
TEST_F(EditorWindowTest, RefusedWindowSystemLeavesTheEditorClosed) {
    editor()->close();
    using Failures = dvq::HeadlessWindowSystem::Failures;
    const struct {
        const char* what;
        Failures failures;
    } cases[] = {
        {"window", {true, false, false, false, false}},
        {"device context", {false, true, false, false, false}},
        {"back buffer", {false, false, true, false, false}},
        {"timer", {false, false, false, true, false}},
    };
    for (const auto& c : cases) {
        windows.failures = c.failures;
        EXPECT_FALSE(editor()->open(&parentWindow)) << c.what;
        EXPECT_FALSE(editor()->isWindowOpen()) << c.what;
        EXPECT_EQ(dvq::DynamicsEditor::openEditorCount(), 0) << c.what;
        EXPECT_EQ(windows.liveWindows(), 0u) << c.what;
        EXPECT_EQ(windows.liveSurfaces(), 0u) << c.what;
        EXPECT_EQ(windows.liveBitmaps(), 0u) << c.what;
        EXPECT_FALSE(windows.classRegistered()) << c.what;
        editor()->close();
        editor()->idle();
    }
    windows.failures = {};
    ASSERT_TRUE(editor()->open(&parentWindow));
    window = editor()->windowHandle();

    // Graphics that fail to load draw nothing, and nothing breaks.
    editor()->close();
    windows.failures.graphics = true;
    ASSERT_TRUE(editor()->open(&parentWindow));
    window = editor()->windowHandle();
    tick(3);
    windows.failures = {};
}

TEST_F(EditorWindowTest, FrameWithoutADeviceContextIsSkipped) {
    windows.failures.surface = true;
    tick();
    EXPECT_EQ(editor()->pendingRedraws(), 0u) << "the requests are consumed";
    windows.failures = {};
    tick();
    // The full redraw went with the skipped frame: the logo was never drawn.
    const std::uint8_t* logo = screen().at(113, 267);
    EXPECT_EQ(logo[0] | logo[1] | logo[2], 0);
}

}  // namespace
