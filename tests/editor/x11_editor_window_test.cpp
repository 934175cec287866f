// The Linux module's editor in a real X11 window, opened as a Linux host
// opens it: an X Window id as the parent in effEditOpen.
// gtest first: Xlib's macros (None, Bool) would otherwise rename its types.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "expected_panel.h"
#include "module_under_test.h"
#include "recording_host.h"

namespace {

constexpr int kWidth = 226, kHeight = 300;

void waitMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The editor works on its own thread; a busy machine may take a while.
template <typename Condition>
bool waitUntil(Condition condition, int milliseconds = 3000) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (condition()) return true;
        waitMs(10);
    }
    return condition();
}

int entriesIn(const char* folder) {
    int count = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}
int threads() { return entriesIn("/proc/self/task"); }
int openFiles() { return entriesIn("/proc/self/fd"); }  // X connections included


class X11EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server may be busy with other clients coming and going.
        waitUntil([&] { return (display = XOpenDisplay(nullptr)) != nullptr; }, 5000);
        ASSERT_NE(display, nullptr) << "no X display";
        parent = createParent();
        effect = moduleUnderTest().createInstance(RecordingHost::callback());
        ASSERT_NE(effect, nullptr);
        host.clear();
    }
    void TearDown() override {
        if (effect) dispatch(effect, effClose);
        if (!display) return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    // A host's top-level window at the screen's corner.
    Window createParent() {
        Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapRaised(display, window);
        XSync(display, False);
        return window;
    }
    std::vector<Window> children(Window window) {
        Window root = 0, parentOfWindow = 0, *list = nullptr;
        unsigned count = 0;
        XQueryTree(display, window, &root, &parentOfWindow, &list, &count);
        std::vector<Window> result(list, list + count);
        if (list) XFree(list);
        return result;
    }
    Window openEditor(Window in) {
        ERect* rect = nullptr;
        EXPECT_EQ(dispatch(effect, effEditGetRect, 0, 0, &rect), 1);
        EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(in))), 1);
        const std::vector<Window> list = children(in);
        return list.empty() ? 0 : list.front();
    }
    void pointerTo(int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
    }
    void button(unsigned which, bool down) {
        XTestFakeButtonEvent(display, which, down ? True : False, 0);
        XSync(display, False);
    }

    RecordingHost host;
    Display* display = nullptr;
    Window parent = 0;
    AEffect* effect = nullptr;
};

TEST_F(X11EditorTest, PanelPixelsMatchTheInMemoryRendering) {
    const Window editor = openEditor(parent);
    ASSERT_NE(editor, 0u);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, editor, &attributes);
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_EQ(attributes.height, kHeight);
    EXPECT_EQ(attributes.map_state, IsViewable);
    const std::vector<unsigned char> expected = expectedPanelPixels(kWidth, kHeight);
    ASSERT_EQ(expected.size(), std::size_t(kWidth * kHeight * 3)) << "DVQ_EXPECTED_PANEL names the reference";
    int differing = 0;
    // The editor's own 30 ms timer draws; nobody calls effEditIdle.
    waitUntil([&] {
        XImage* image = XGetImage(display, editor, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image) return false;
        differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const unsigned char* want = &expected[(std::size_t(y) * kWidth + x) * 3];
                differing += ((pixel >> 16) & 0xFF) != want[0] || ((pixel >> 8) & 0xFF) != want[1] ||
                             (pixel & 0xFF) != want[2];
            }
        XDestroyImage(image);
        return differing == 0;
    });
    EXPECT_EQ(differing, 0) << "pixels differ from the in-memory rendering";
    dispatch(effect, effEditClose);
}

TEST_F(X11EditorTest, DragAndClickReachTheEffectAndTheHost) {
    ASSERT_NE(openEditor(parent), 0u);
    waitMs(100);

    pointerTo(113, 66);  // "Reduction"
    button(1, true);
    waitMs(60);
    pointerTo(113, 26);
    waitUntil([&] { return std::fabs(effect->getParameter(effect, 0) - 0.1f) < 1e-6f; });
    button(1, false);
    waitMs(60);
    EXPECT_NEAR(effect->getParameter(effect, 0), 0.1f, 1e-6f);
    std::vector<HostCall> automations = host.callsOf(audioMasterAutomate);
    ASSERT_FALSE(automations.empty());
    EXPECT_EQ(automations.back().index, 0);
    EXPECT_EQ(automations.back().opt, effect->getParameter(effect, 0));

    host.clear();
    pointerTo(190, 250);  // "Boost"
    button(1, true);
    button(1, false);
    waitUntil([&] { return effect->getParameter(effect, 3) == 1.0f; });
    waitMs(60);
    EXPECT_EQ(effect->getParameter(effect, 3), 1.0f);
    automations = host.callsOf(audioMasterAutomate);
    ASSERT_EQ(automations.size(), 1u);
    EXPECT_EQ(automations[0].index, 3);
    EXPECT_EQ(automations[0].opt, 1.0f);
    dispatch(effect, effEditClose);
}

TEST_F(X11EditorTest, OpenAndCloseCyclesLeaveNothingBehind) {
    // One cycle first, so that anything made once per process already exists.
    ASSERT_NE(openEditor(parent), 0u);
    dispatch(effect, effEditClose);
    const int threadsBefore = threads(), filesBefore = openFiles();
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_NE(openEditor(parent), 0u) << "cycle " << cycle;
        if (cycle % 20 == 0) waitMs(40);
        dispatch(effect, effEditClose);
        dispatch(effect, effEditClose);  // a second close does nothing
    }
    XSync(display, False);
    EXPECT_TRUE(children(parent).empty());
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_EQ(openFiles(), filesBefore);
}

TEST_F(X11EditorTest, ParentDestroyedBeforeTheEditorCloses) {
    const Window doomed = createParent();
    ASSERT_NE(openEditor(doomed), 0u);
    waitMs(80);
    XDestroyWindow(display, doomed);
    XSync(display, False);
    waitMs(100);  // frames go on drawing into a window that is gone
    dispatch(effect, effEditClose);
    dispatch(effect, effEditClose);
    ASSERT_NE(openEditor(parent), 0u) << "and the next open works";
    dispatch(effect, effEditClose);
}

TEST_F(X11EditorTest, WithoutADisplayOpenFailsCleanly) {
    const std::string saved = std::getenv("DISPLAY");
    const int threadsBefore = threads(), filesBefore = openFiles();
    unsetenv("DISPLAY");
    EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent))), 0);
    setenv("DISPLAY", saved.c_str(), 1);
    dispatch(effect, effEditClose);
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_EQ(openFiles(), filesBefore);
    EXPECT_TRUE(children(parent).empty());
    ASSERT_NE(openEditor(parent), 0u) << "a later open with a display works";
    dispatch(effect, effEditClose);
}

TEST_F(X11EditorTest, ClosingTheEffectClosesItsEditor) {
    ASSERT_NE(openEditor(parent), 0u);
    waitMs(50);
    dispatch(effect, effClose);
    effect = nullptr;
    XSync(display, False);
    EXPECT_TRUE(children(parent).empty());
}

}  // namespace
