// The editor's window, timer and process-wide graphics on the in-memory
// window system, including a window system that refuses.
#include "editor_fixture.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class EditorWindowTest : public EditorFixture {};

// VST 2.4 hosts learn the panel's size from effEditGetRect, before the open
// and while it is open; the panel follows the desktop's density.
TEST_F(EditorWindowTest, RectangleIsThePanelAtTheDesktopsDensity) {
    editor()->close();
    const struct {
        double factor;
        int width, height;
    } desktops[] = {{1.0, 226, 300}, {1.25, 339, 450}, {1.5, 339, 450}, {2.0, 452, 600},
                    {2.5, 678, 900}, {3.0, 678, 900}, {4.0, 678, 900}, {0.0, 226, 300}};
    for (const auto& desktop : desktops) {
        SCOPED_TRACE("desktop at " + std::to_string(desktop.factor));
        windows.desktopFactor = desktop.factor;
        ERect* rect = nullptr;
        ASSERT_TRUE(effect->getEditor()->getRect(&rect));
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->bottom, desktop.height);
        EXPECT_EQ(rect->right, desktop.width);
        ASSERT_TRUE(editor()->open(&parentWindow));
        window = editor()->windowHandle();
        EXPECT_EQ(screen().width, desktop.width);
        EXPECT_EQ(screen().height, desktop.height);
        windows.desktopFactor = 1.0;  // while open, the window's size
        ASSERT_TRUE(effect->getEditor()->getRect(&rect));
        EXPECT_EQ(rect->right, desktop.width);
        EXPECT_EQ(rect->bottom, desktop.height);
        editor()->close();
    }
    EXPECT_TRUE(host.calls.empty()) << "the window opened at the size the host was told";
}

// The open window moves to a screen of another density: the next tick
// draws it at the new size, and a host that says it can size its window
// is asked to, on its thread: at once where the window's messages arrive
// there (Win32), at the next idle otherwise.
TEST_F(EditorWindowTest, DensityChangeResizesTheOpenWindowAndAsksTheHost) {
    using Size = std::pair<int, int>;
    auto sizeRequests = [&] {
        std::vector<Size> sizes;
        for (const HostCall& call : host.callsOf(audioMasterSizeWindow)) sizes.emplace_back(call.index, call.value);
        return sizes;
    };
    host.canDoAnswers["sizeWindow"] = 1;
    for (bool hostThread : {true, false}) {
        SCOPED_TRACE(hostThread ? "messages on the host's thread" : "messages on a thread of the editor's");
        editor()->close();
        windows.hostThreadMessages = hostThread;
        windows.desktopFactor = 1.0;
        ASSERT_TRUE(editor()->open(&parentWindow));
        window = editor()->windowHandle();
        host.clear();
        const struct {
            std::uint32_t message;
            double factor;
            Size size;
        } moves[] = {{dvq::kMessageDpiChangedAfterParent, 2.0, {452, 600}},
                     {dvq::kMessageDpiChanged, 1.5, {339, 450}},
                     {dvq::kMessageDpiChangedAfterParent, 1.0, {226, 300}}};
        std::vector<Size> asked;
        for (const auto& move : moves) {
            windows.desktopFactor = move.factor;
            windows.send(window, move.message, 0, 0);
            EXPECT_EQ(screen().width, asked.empty() ? 226 : asked.back().first) << "until the next tick";
            tick();
            EXPECT_EQ(Size(screen().width, screen().height), move.size);
            if (!hostThread) {
                EXPECT_EQ(sizeRequests(), asked) << "not from the editor's thread";
                editor()->idle();
            }
            asked.push_back(move.size);
            EXPECT_EQ(sizeRequests(), asked);
        }
    }
    // A host that does not say it can is asked nothing more.
    host.canDoAnswers.clear();
    host.clear();
    windows.desktopFactor = 3.0;
    windows.send(window, dvq::kMessageDpiChanged, 0, 0);
    tick();
    editor()->idle();
    EXPECT_EQ(screen().width, 678);
    EXPECT_TRUE(sizeRequests().empty());
    ASSERT_EQ(host.callsOf(audioMasterCanDo).size(), 1u);
    EXPECT_EQ(host.callsOf(audioMasterCanDo)[0].text, "sizeWindow");
}

// Where the host's window is on a screen of another density than the one
// effEditGetRect could read, the panel opens at its screen's size and asks
// the host for it.
TEST_F(EditorWindowTest, OpeningAtAnotherSizeThanTheRectangleAsksTheHost) {
    editor()->close();
    host.canDoAnswers["sizeWindow"] = 1;
    ERect* rect = nullptr;
    ASSERT_TRUE(effect->getEditor()->getRect(&rect));
    EXPECT_EQ(rect->right, 226);
    windows.desktopFactor = 2.0;
    host.clear();
    ASSERT_TRUE(effect->getEditor()->open(&parentWindow));
    const std::vector<HostCall> requests = host.callsOf(audioMasterSizeWindow);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].index, 452);
    EXPECT_EQ(requests[0].value, 600);
    ASSERT_TRUE(effect->getEditor()->getRect(&rect));
    EXPECT_EQ(rect->right, 452);
}

TEST_F(EditorWindowTest, OpenWantsEverythingAndTicksEvery30ms) {
    EXPECT_EQ(editor()->pendingRedraws(), 0xFFFFFFFFu);
    EXPECT_TRUE(editor()->isOpen());
    EXPECT_EQ(dvq::DynamicsEditor::openEditorCount(), 1);
    EXPECT_EQ(windows.bitmapLoads(), std::size_t(dvq::kNumGraphics));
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
    dvq::Vst2Effect* second = createEffect();
    int otherParent = 0;
    ASSERT_TRUE(second->editorPanel()->open(&otherParent));
    EXPECT_EQ(windows.bitmapLoads(), std::size_t(dvq::kNumGraphics)) << "loaded once for the process";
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
    EXPECT_EQ(windows.bitmapLoads(), 2 * std::size_t(dvq::kNumGraphics)) << "loaded anew";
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

// A host callback for in-process effects whose automation handler does what
// a test says.
struct AutomationHandler {
    static std::function<void(AEffect*, VstInt32 index, float value)>& handler() {
        static std::function<void(AEffect*, VstInt32, float)> current;
        return current;
    }
    static VstIntPtr VSTCALLBACK callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                                          float opt) {
        if (opcode == audioMasterAutomate && handler()) handler()(effect, index, opt);
        return opcode == audioMasterVersion ? kVstVersion : 0;
    }
};

class EditorHostCallTest : public EditorFixture {
protected:
    void TearDown() override {
        AutomationHandler::handler() = nullptr;
        if (own) closeEffect(own);
        EditorFixture::TearDown();
    }
    // An effect of its own, its editor open on the backend as it is set now.
    dvq::DynamicsEditor* openOwn() {
        own = static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(AutomationHandler::callback));
        EXPECT_TRUE(own->editorPanel()->open(&ownParent));
        return own->editorPanel();
    }
    void dragReductionUp(dvq::DynamicsEditor* panel) {
        dvq::WindowHandle w = panel->windowHandle();
        windows.send(w, dvq::kMessageLeftButtonDown, 0, dvq::HeadlessWindowSystem::mousePosition(113, 66));
        windows.send(w, dvq::kMessageMouseMove, 0, dvq::HeadlessWindowSystem::mousePosition(113, 26));
        windows.tick(w);
        windows.send(w, dvq::kMessageLeftButtonUp, 0, dvq::HeadlessWindowSystem::mousePosition(113, 26));
    }

    dvq::Vst2Effect* own = nullptr;
    int ownParent = 0;
};

// A backend with an event thread of its own: the engine takes the value at
// once, the host hears of it at idle, or at close, each parameter once.
TEST_F(EditorHostCallTest, OwnThreadBackendReportsAtIdle) {
    windows.hostThreadMessages = false;
    std::vector<std::pair<VstInt32, float>> reports;
    dvq::DynamicsEditor* panel = openOwn();
    AutomationHandler::handler() = [&](AEffect*, VstInt32 index, float v) { reports.push_back({index, v}); };
    dragReductionUp(panel);
    EXPECT_EQ(own->getParameter(0), 0.1f);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(panel->unreportedParameters(), 1u);
    panel->idle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(VstInt32(0), 0.1f));
    EXPECT_EQ(own->pluginInstance().programValue(0, 0), 0.1f) << "the program learns it with the host";
    panel->idle();
    EXPECT_EQ(reports.size(), 1u) << "reported once";

    windows.send(panel->windowHandle(), dvq::kMessageLeftButtonDown, 0,
                 dvq::HeadlessWindowSystem::mousePosition(190, 250));  // "Boost"
    EXPECT_EQ(own->getParameter(3), 1.0f);
    EXPECT_EQ(reports.size(), 1u);
    panel->close();
    ASSERT_EQ(reports.size(), 2u) << "close delivers what is pending";
    EXPECT_EQ(reports[1], std::make_pair(VstInt32(3), 1.0f));
}

// The host closes, or moves, the editor from inside its automation handler:
// the window outlives the handler that is running and goes right after.
TEST_F(EditorHostCallTest, CloseFromInsideTheAutomationHandlerWaitsForItToReturn) {
    for (bool hostThread : {true, false}) {
        SCOPED_TRACE(hostThread ? "reported from the window procedure" : "reported at idle");
        windows.hostThreadMessages = hostThread;
        dvq::DynamicsEditor* panel = openOwn();
        std::size_t windowsDuringHandler = 0;
        AutomationHandler::handler() = [&](AEffect* effect, VstInt32, float) {
            effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
            windowsDuringHandler = windows.liveWindows();
        };
        const std::size_t windowsOpen = windows.liveWindows();
        dragReductionUp(panel);
        panel->idle();
        EXPECT_EQ(windowsDuringHandler, windowsOpen) << "not destroyed under the running handler";
        EXPECT_FALSE(panel->isWindowOpen());
        EXPECT_EQ(windows.liveWindows(), windowsOpen - 1);
        AutomationHandler::handler() = nullptr;
        closeEffect(own);
    }
}

TEST_F(EditorHostCallTest, ReopenInAnotherParentFromInsideTheHandlerMovesThePanel) {
    dvq::DynamicsEditor* panel = openOwn();
    int otherParent = 0;
    AutomationHandler::handler() = [&](AEffect* effect, VstInt32, float) {
        EXPECT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, &otherParent, 0.0f), 1);
    };
    dragReductionUp(panel);
    AutomationHandler::handler() = nullptr;
    EXPECT_TRUE(panel->isWindowOpen());
    EXPECT_NE(panel->windowHandle(), nullptr);
    EXPECT_EQ(dvq::DynamicsEditor::openEditorCount(), 2);
    windows.tick(panel->windowHandle());
    EXPECT_TRUE(shows(windows.screen(panel->windowHandle()), 0, 0, 226, 20, graphic(dvq::kGraphicBackground), 0, 0));
}

// Effects on several host threads open, draw and close their editors at once.
TEST_F(EditorHostCallTest, ConcurrencyOfEditorsOnSeveralHostThreads) {
    constexpr int kHosts = 8, kCycles = 150;
    windows.recording = false;
    editor()->close();
    std::atomic<int> failures{0};
    // Each host thread makes and deletes its own instance, as hosts that
    // load plug-ins on several threads do.
    std::vector<std::thread> hosts;
    for (int i = 0; i < kHosts; ++i)
        hosts.emplace_back([&] {
            auto* effectOfThread =
                static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(AutomationHandler::callback));
            int parentOfThread = 0;
            dvq::DynamicsEditor* panel = effectOfThread->editorPanel();
            for (int cycle = 0; cycle < kCycles; ++cycle) {
                if (!panel->open(&parentOfThread)) {
                    ++failures;
                    continue;
                }
                windows.tick(panel->windowHandle());
                panel->idle();
                panel->close();
            }
            closeEffect(effectOfThread);
        });
    for (std::thread& host : hosts) host.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(dvq::DynamicsEditor::openEditorCount(), 0);
    EXPECT_FALSE(windows.classRegistered());
    EXPECT_EQ(windows.liveWindows(), 0u);
    EXPECT_EQ(windows.liveSurfaces(), 0u);
    EXPECT_EQ(windows.liveBitmaps(), 0u);
}

}  // namespace
