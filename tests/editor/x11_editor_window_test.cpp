// The Linux module's editor in a real X11 window, opened as a Linux host
// opens it: an X Window id as the parent in effEditOpen; and the panel
// itself in a real window at each of its sizes.
// gtest and the editor first: Xlib's macros (None, Bool) would otherwise
// rename their names.
#include <gtest/gtest.h>

#include "editor/control_layout.h"
#include "editor/dynamics_editor.h"
#include "panel_controller.h"
#include "panel_sizes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "expected_panel.h"
#include "module_under_test.h"
#include "panel_checks.h"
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


// On a desktop at 96 dpi, whatever the environment the tests run in says.
class X11EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("GDK_SCALE");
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
    dispatch(effect, effEditIdle);  // the host hears of editor changes on its own thread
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
    dispatch(effect, effEditIdle);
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

// A host whose automation handler behaves as a test says, noting the thread
// each report arrives on.
class ThreadedHost {
public:
    struct Report {
        std::thread::id thread;
        VstInt32 index;
        float value;
    };
    ThreadedHost() { current = this; }
    ~ThreadedHost() { current = nullptr; }
    static audioMasterCallback callback() { return hostCallback; }

    std::vector<Report> reports() const {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        list.clear();
    }
    std::function<void(AEffect* effect)> onAutomate;  // set while no effect runs

private:
    static VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                                              float opt) {
        ThreadedHost* host = current;
        if (!host) return 0;
        if (opcode == audioMasterVersion) return kVstVersion;
        if (opcode != audioMasterAutomate) return 0;
        {
            std::lock_guard<std::mutex> lock(host->mutex);
            host->list.push_back({std::this_thread::get_id(), index, opt});
        }
        if (host->onAutomate) host->onAutomate(effect);
        return 0;
    }
    static std::atomic<ThreadedHost*> current;
    mutable std::mutex mutex;
    std::vector<Report> list;
};
std::atomic<ThreadedHost*> ThreadedHost::current{nullptr};

// Turns a hang into a failure: a call still running after the time ends the
// test program, since the thread it hangs cannot be got back.
class Watchdog {
public:
    explicit Watchdog(const char* what, int seconds = 5)
        : thread([this, what, seconds] {
              std::unique_lock<std::mutex> lock(mutex);
              if (changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return finished; })) return;
              ADD_FAILURE() << what << " did not return within " << seconds << " s";
              std::fprintf(stderr, "%s hangs: giving up\n", what);
              std::fflush(stderr);
              std::_Exit(3);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        changed.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::thread thread;
};

// The editor with a host that calls it from its own user-interface thread,
// this test's thread.
class X11HostThreadTest : public X11EditorTest {
protected:
    void SetUp() override {
        X11EditorTest::SetUp();
        if (HasFatalFailure()) return;
        dispatch(effect, effClose);
        effect = moduleUnderTest().createInstance(ThreadedHost::callback());
        ASSERT_NE(effect, nullptr);
        threaded.clear();
    }
    void TearDown() override {
        threaded.onAutomate = nullptr;
        X11EditorTest::TearDown();
    }
    float reduction() { return effect->getParameter(effect, 0); }
    // Presses on "Reduction" and drags it up by 40 pixels, to 0.1; the button stays down.
    void dragReductionUp() {
        pointerTo(113, 66);
        button(1, true);
        waitMs(60);
        pointerTo(113, 26);
        ASSERT_TRUE(waitUntil([&] { return reduction() == 0.1f; })) << "the drag reached the engine";
    }
    void expectAllOnThisThread(const std::vector<ThreadedHost::Report>& reports) {
        for (const auto& report : reports) EXPECT_EQ(report.thread, std::this_thread::get_id());
    }

    ThreadedHost threaded;  // outlives the effect, which TearDown closes
};

// The host's automation handler hands the report to its user-interface
// thread and waits; that thread is busy closing the editor.
TEST_F(X11HostThreadTest, CloseReturnsWhileTheHostsAutomationWaitsForItsUserInterface) {
    std::mutex mutex;
    std::condition_variable released;
    bool userInterfaceFree = false;
    const std::thread::id userInterface = std::this_thread::get_id();
    threaded.onAutomate = [&](AEffect*) {
        if (std::this_thread::get_id() == userInterface) return;
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return userInterfaceFree; });
    };
    ASSERT_NE(openEditor(parent), 0u);
    waitMs(100);
    dragReductionUp();
    {
        Watchdog watchdog("effEditClose");
        dispatch(effect, effEditClose);
    }
    button(1, false);
    {
        std::lock_guard<std::mutex> lock(mutex);
        userInterfaceFree = true;
    }
    released.notify_all();
    const std::vector<ThreadedHost::Report> reports = threaded.reports();
    ASSERT_EQ(reports.size(), 1u) << "the pending report goes out as the editor closes";
    EXPECT_EQ(reports[0].index, 0);
    EXPECT_EQ(reports[0].value, 0.1f);
    expectAllOnThisThread(reports);
}

// The host holds its plug-in lock (recursive, as hosts' are) around every
// call into the plug-in, and its automation handler takes it too.
TEST_F(X11HostThreadTest, EffectCloseReturnsWhileTheHostHoldsItsPluginLock) {
    std::recursive_mutex pluginLock;
    threaded.onAutomate = [&](AEffect*) { std::lock_guard<std::recursive_mutex> lock(pluginLock); };
    {
        std::lock_guard<std::recursive_mutex> lock(pluginLock);
        ASSERT_NE(openEditor(parent), 0u);
    }
    waitMs(100);
    {
        std::unique_lock<std::recursive_mutex> busy(pluginLock);  // the host is inside a plug-in call
        dragReductionUp();
        Watchdog watchdog("effClose with the editor open");
        dispatch(effect, effClose);
        effect = nullptr;
    }
    button(1, false);
    XSync(display, False);
    EXPECT_TRUE(children(parent).empty());
    const std::vector<ThreadedHost::Report> reports = threaded.reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().index, 0);
    EXPECT_EQ(reports.back().value, 0.1f);
    expectAllOnThisThread(reports);
}

TEST_F(X11HostThreadTest, HostClosingTheEditorInsideItsAutomationHandler) {
    int closes = 0;
    threaded.onAutomate = [&](AEffect* target) {
        ++closes;
        dispatch(target, effEditClose);
    };
    ASSERT_NE(openEditor(parent), 0u);
    waitMs(100);
    const int threadsOpen = threads();
    dragReductionUp();
    button(1, false);
    {
        Watchdog watchdog("effEditIdle closing the editor");
        ASSERT_TRUE(waitUntil([&] {
            dispatch(effect, effEditIdle);
            return closes > 0;
        }));
    }
    XSync(display, False);
    EXPECT_TRUE(children(parent).empty()) << "closed once the report returned";
    EXPECT_EQ(threads(), threadsOpen - 1) << "its event thread is gone";
    expectAllOnThisThread(threaded.reports());
    threaded.onAutomate = nullptr;
    ASSERT_NE(openEditor(parent), 0u) << "and it opens again";
    dispatch(effect, effEditClose);
}

// Every report comes from effEditIdle on the host's thread, each with the
// value the knob had then.
TEST_F(X11HostThreadTest, ReportsArriveInOrderOnTheThreadThatSendsIdle) {
    ASSERT_NE(openEditor(parent), 0u);
    waitMs(100);
    pointerTo(113, 66);
    button(1, true);
    waitMs(60);
    std::vector<float> seen;
    for (int step = 1; step <= 8; ++step) {
        pointerTo(113, 66 - 4 * step);
        const float expected = 0.01f * static_cast<float>(step);
        EXPECT_TRUE(waitUntil([&] { return std::fabs(reduction() - expected) < 1e-4f; })) << "step " << step;
        seen.push_back(reduction());
        dispatch(effect, effEditIdle);
    }
    button(1, false);
    dispatch(effect, effEditIdle);
    const std::vector<ThreadedHost::Report> reports = threaded.reports();
    ASSERT_EQ(reports.size(), seen.size());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].index, 0);
        EXPECT_EQ(reports[i].value, seen[i]) << "report " << i;
    }
    expectAllOnThisThread(reports);
    dispatch(effect, effEditClose);
    EXPECT_EQ(threaded.reports().size(), seen.size()) << "nothing was left to report";
}

// Output of a loud 1 kHz tone after the processor settles.
float settledLevel(AEffect* target) {
    constexpr int kFrames = 512;
    std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
    float* inputs[] = {left.data(), right.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    double peak = 0.0;
    for (int block = 0; block < 40; ++block) {
        for (int i = 0; i < kFrames; ++i)
            left[i] = right[i] = 0.9f * static_cast<float>(std::sin((block * kFrames + i) * 2.0 * M_PI / 44.1));
        target->processReplacing(target, inputs, outputs, kFrames);
        if (block == 39)
            for (float v : outLeft) peak = std::max(peak, double(std::fabs(v)));
    }
    return static_cast<float>(peak);
}

// Nobody sends effEditIdle: the knob still moves the sound and the value the
// host reads, and the host's automation hears of it when the editor closes.
TEST_F(X11HostThreadTest, HostWithoutIdleHearsTheSoundAtOnceAndTheReportAtClose) {
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch(effect, effSetBlockSize, 0, 512);
    dispatch(effect, effMainsChanged, 0, 1);
    const float before = settledLevel(effect);
    ASSERT_NE(openEditor(parent), 0u);
    waitMs(100);
    dragReductionUp();
    button(1, false);
    waitMs(100);
    EXPECT_EQ(reduction(), 0.1f);
    EXPECT_NE(settledLevel(effect), before) << "the sound follows the knob";
    EXPECT_TRUE(threaded.reports().empty()) << "nothing is reported off the host's thread";
    dispatch(effect, effEditClose);
    const std::vector<ThreadedHost::Report> reports = threaded.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].index, 0);
    EXPECT_EQ(reports[0].value, 0.1f);
    expectAllOnThisThread(reports);
}

TEST_F(X11EditorTest, OpeningInAnotherParentMovesThePanel) {
    const Window second = createParent();
    ASSERT_NE(openEditor(parent), 0u);
    EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(second))), 1);
    EXPECT_TRUE(waitUntil([&] {
        XSync(display, False);
        return children(parent).empty();
    }));
    EXPECT_EQ(children(second).size(), 1u);
    EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(second))), 1);
    XSync(display, False);
    EXPECT_EQ(children(second).size(), 1u) << "the same parent again changes nothing";
    dispatch(effect, effEditClose);
    // The editor's own connection destroys its window: the server may answer
    // ours first.
    EXPECT_TRUE(waitUntil([&] {
        XSync(display, False);
        return children(second).empty();
    }));
    XDestroyWindow(display, second);
}

// Effects on several host threads open and close their editors at once.
TEST_F(X11HostThreadTest, ConcurrencyOfEditorsOnSeveralHostThreads) {
    constexpr int kHosts = 4, kCycles = 25;
    std::vector<Window> parents;
    for (int i = 0; i < kHosts; ++i) parents.push_back(createParent());
    const int threadsBefore = threads(), filesBefore = openFiles();
    std::atomic<int> opened{0}, failures{0};
    // Making and deleting instances takes turns: this test is about editors.
    std::mutex instances;
    std::vector<std::thread> hosts;
    for (int i = 0; i < kHosts; ++i)
        hosts.emplace_back([&, i] {
            AEffect* own = nullptr;
            {
                std::lock_guard<std::mutex> lock(instances);
                own = moduleUnderTest().createInstance(ThreadedHost::callback());
            }
            if (!own) {
                ++failures;
                return;
            }
            void* in = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parents[i]));
            for (int cycle = 0; cycle < kCycles; ++cycle) {
                if (dispatch(own, effEditOpen, 0, 0, in) == 1)
                    ++opened;
                else
                    ++failures;
                if (cycle % 5 == 0) waitMs(35);  // a frame or so
                dispatch(own, effEditIdle);
                dispatch(own, effEditClose);
            }
            std::lock_guard<std::mutex> lock(instances);
            dispatch(own, effClose);
        });
    for (std::thread& host : hosts) host.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(opened, kHosts * kCycles);
    XSync(display, False);
    for (Window window : parents) {
        EXPECT_TRUE(children(window).empty());
        XDestroyWindow(display, window);
    }
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_EQ(openFiles(), filesBefore);
}

// The host closes the effect itself inside the automation handler the
// editor's report reaches through effEditIdle: the effect, its editor and
// the editor's thread go once effEditIdle returns, never under it (the
// sanitizer builds run this).
TEST_F(X11HostThreadTest, HostClosingTheEffectInsideItsAutomationHandler) {
    int closes = 0;
    threaded.onAutomate = [&](AEffect* target) {
        if (closes++ == 0) dispatch(target, effClose);
    };
    const int threadsBefore = threads();
    ASSERT_NE(openEditor(parent), 0u);
    dragReductionUp();
    button(1, false);
    {
        Watchdog watchdog("effEditIdle closing the effect");
        ASSERT_TRUE(waitUntil([&] {
            if (closes == 0) dispatch(effect, effEditIdle);
            return closes > 0;
        }));
    }
    effect = nullptr;  // the host let it go
    threaded.onAutomate = nullptr;
    EXPECT_EQ(closes, 1) << "a closed effect reports nothing more";
    XSync(display, False);
    EXPECT_TRUE(waitUntil([&] { return children(parent).empty(); })) << "its window went with it";
    EXPECT_TRUE(waitUntil([&] { return threads() == threadsBefore; })) << "and its event thread";
}

// effEditIdle and effEditClose of one editor on two of the host's threads at
// once: the close is carried out when a running idle ends, and nothing races
// (the thread sanitizer build runs this).
TEST_F(X11HostThreadTest, IdleAndCloseOnTwoThreadsAtOnce) {
    constexpr int kCycles = 12;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        ASSERT_NE(openEditor(parent), 0u) << "cycle " << cycle;
        std::atomic<bool> closed{false};
        std::thread idler([&] {
            while (!closed.load()) dispatch(effect, effEditIdle);
        });
        if (cycle % 3 == 0) waitMs(35);  // a frame or so, now and then
        dispatch(effect, effEditClose);
        closed = true;
        idler.join();
        dispatch(effect, effEditIdle);  // a close left for an idle is done by now
        XSync(display, False);
        EXPECT_TRUE(waitUntil([&] { return children(parent).empty(); })) << "cycle " << cycle;
    }
}

// The panel itself in a real window at each of its sizes, driven as a
// format's adapter drives it: the host's factor before the window opens, the
// user's choice in the size menu, and a host that resizes its window when
// the panel asks. Its values are the module's defaults, and its pixels are
// dvq-snapshot's for those values at that size.
class X11PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A window still too large for its host's reads as an error, not an exit.
        previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        waitUntil([&] { return (display = XOpenDisplay(nullptr)) != nullptr; }, 5000);
        ASSERT_NE(display, nullptr) << "no X display";
        AEffect* defaults = moduleUnderTest().createInstance(RecordingHost::callback());
        ASSERT_NE(defaults, nullptr);
        for (int i = 0; i < 8; ++i) controller.values[i] = values[i] = defaults->getParameter(defaults, i);
        dispatch(defaults, effClose);
        controller.onSizeRequest = [this](int width, int height) {
            XResizeWindow(display, parent, static_cast<unsigned>(width), static_cast<unsigned>(height));
            XSync(display, False);
            return true;
        };
    }
    void TearDown() override {
        panel.close();
        if (display) {
            if (parent) XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
        XSetErrorHandler(previousHandler);
    }

    // The panel at a host's factor, in a host's window of that size at the
    // screen's corner; its own window, or 0.
    Window openAt(const PanelSize& size) {
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, size.px(kWidth), size.px(kHeight), 0,
                                     0, 0);
        XMapRaised(display, parent);
        XSync(display, False);
        panel.setHostScale(size.factor);
        if (!panel.open(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)))) return 0;
        return static_cast<Window>(reinterpret_cast<std::uintptr_t>(panel.nativeWindow()));
    }
    // dvq-snapshot's panel for the same values at a size, with more options.
    std::vector<unsigned char> inMemory(const PanelSize& size, const std::string& options = "") {
        return panel_checks::inMemoryPanel(DVQ_SNAPSHOT_PATH, values,
                                           " --ticks 5 --ui-scale " + std::to_string(size.percent) + "%" + options,
                                           size.px(kWidth), size.px(kHeight));
    }
    // Waits, idling as a host does, until the window shows the picture;
    // gives the pixels that differ when it stops.
    int differingOnceDrawn(Window window, const PanelSize& size, const std::vector<unsigned char>& expected) {
        int differing = -1;
        waitUntil([&] {
            panel.idle();
            differing = panel_checks::differingPixels(display, window, expected, size.px(kWidth), size.px(kHeight));
            return differing == 0;
        });
        return differing;
    }
    std::pair<int, int> sizeOf(Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        return {attributes.width, attributes.height};
    }
    bool framesDrawn(int count) {
        const int from = controller.frames;
        return waitUntil([&] { return controller.frames >= from + count; });
    }
    void pointerTo(int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
    }
    void button(unsigned which, bool down) {
        XTestFakeButtonEvent(display, which, down ? True : False, 0);
        XSync(display, False);
    }
    void click(int x, int y, unsigned which = 1) {
        pointerTo(x, y);
        button(which, true);
        button(which, false);
    }

    RecordingHost host;  // for the module instance that gives the default values
    Display* display = nullptr;
    Window parent = 0;
    XErrorHandler previousHandler = nullptr;
    float values[8] = {};
    PanelController controller;
    dvq::DynamicsEditor panel{controller};
};

class X11PanelSizeTest : public X11PanelTest, public ::testing::WithParamInterface<PanelSize> {};

TEST_P(X11PanelSizeTest, PixelsAreTheInMemoryPanelsAndTheLogoShowsTheSplashScreen) {
    const PanelSize size = GetParam();
    const Window window = openAt(size);
    ASSERT_NE(window, 0u);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    EXPECT_EQ(attributes.width, size.px(kWidth));
    EXPECT_EQ(attributes.height, size.px(kHeight));
    EXPECT_EQ(attributes.map_state, IsViewable);
    const std::vector<unsigned char> expected = inMemory(size), splash = inMemory(size, " --splash");
    ASSERT_FALSE(expected.empty()) << "dvq-snapshot drew the panel";
    ASSERT_FALSE(splash.empty()) << "and the splash screen";
    EXPECT_EQ(differingOnceDrawn(window, size, expected), 0) << "pixels differ from the in-memory panel";

    // Beside the logo nothing opens: a splash screen opened there would be
    // dismissed by the press that follows, on the logo's closed corner.
    const struct {
        int x, y;
    } beside[] = {{size.px(dvq::kSplashLeft) - 1, size.px(dvq::kSplashTop)},
                  {size.px(dvq::kSplashRight), size.px(dvq::kSplashBottom) + 1}};
    for (const auto& point : beside) {
        SCOPED_TRACE(::testing::Message() << "beside the logo at " << point.x << "," << point.y);
        click(point.x, point.y);
        click(size.px(dvq::kSplashRight), size.px(dvq::kSplashBottom));
        EXPECT_EQ(differingOnceDrawn(window, size, splash), 0) << "the splash screen shows";
        click(size.px(dvq::kSplashLeft), size.px(dvq::kSplashTop));
        EXPECT_EQ(differingOnceDrawn(window, size, expected), 0) << "until the next press";
    }
}

TEST_P(X11PanelSizeTest, AKnobsRangeAndASwitchsEdgesFollowTheSize) {
    const PanelSize size = GetParam();
    const Window window = openAt(size);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(differingOnceDrawn(window, size, inMemory(size)), 0) << "the panel is up";

    // From the knob's corner down: 100 pixels of the 100 % panel take a
    // quarter of the range and 400 all of it, at every size.
    controller.values[0] = 1.0f;
    const dvq::KnobLayout& knob = dvq::KnobLayouts[0];
    const int left = size.px(knob.x), top = size.px(knob.y);
    pointerTo(left, top);
    button(1, true);
    ASSERT_TRUE(waitUntil([&] { return controller.begins == 1; })) << "a press on the knob's corner drags it";
    const struct {
        int down;
        float value;
    } steps[] = {{4, 0.99f}, {100, 0.75f}, {200, 0.5f}, {396, 0.01f}};
    for (const auto& step : steps) {
        pointerTo(left, top + size.px(step.down));
        EXPECT_TRUE(waitUntil([&] { return std::fabs(controller.values[0] - step.value) < 1e-4f; }))
            << step.down << " down: " << controller.values[0];
    }
    pointerTo(left, top + size.px(404));
    EXPECT_TRUE(waitUntil([&] { return controller.values[0] == 0.0f; })) << "the end of the range";
    button(1, false);
    EXPECT_TRUE(waitUntil([&] { return controller.ends == 1; }));

    // Boost toggles on its closed corner, not a pixel beyond it; the clicks
    // beyond come first, so the toggle shows they changed nothing.
    const dvq::SwitchLayout& boost = dvq::SwitchLayouts[1];
    const int right = size.px(boost.x) + size.px(boost.width), bottom = size.px(boost.y) + size.px(boost.height);
    controller.values[3] = 0.0f;
    click(right + 1, bottom);
    click(right, bottom + 1);
    click(right, bottom);
    EXPECT_TRUE(waitUntil([&] { return controller.values[3] == 1.0f; }));
    EXPECT_TRUE(framesDrawn(2));
    EXPECT_EQ(controller.begins, 2) << "one drag and one switch click";
    EXPECT_EQ(controller.values[3], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, X11PanelSizeTest, ::testing::ValuesIn(kPanelSizes), panelSizeName);

// A choice in the size menu resizes the open window at its next tick; the
// host hears of the size at its next idle and resizes its own window. The
// user's choice wins over the host's factor until the user follows the host.
TEST_F(X11PanelTest, AChoiceInTheSizeMenuResizesTheOpenWindow) {
    const PanelSize& at100 = kPanelSizes[0];
    const PanelSize& at150 = kPanelSizes[1];
    const PanelSize& at200 = kPanelSizes[2];
    const Window window = openAt(at100);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(differingOnceDrawn(window, at100, inMemory(at100)), 0) << "the panel is up";

    click(30, 110, 3);  // the background
    EXPECT_EQ(differingOnceDrawn(window, at100, inMemory(at100, " --menu 30,110")), 0) << "the menu shows";
    click(40, 110 + 3 * dvq::kMenuRowHeight + 7);  // its rows: follow the host, 100, 150, 200, 300 %
    ASSERT_TRUE(waitUntil([&] { return controller.choices() == std::vector<int>{200}; }));
    EXPECT_TRUE(waitUntil([&] {
        panel.idle();
        return sizeOf(window) == std::make_pair(452, 600) && sizeOf(parent) == std::make_pair(452, 600);
    })) << "the panel's window and the host's";
    EXPECT_EQ(controller.sizeRequests(), (std::vector<std::pair<int, int>>{{452, 600}}));
    EXPECT_EQ(differingOnceDrawn(window, at200, inMemory(at200)), 0) << "pixels differ from the panel at 200 %";

    panel.setHostScale(1.5);
    EXPECT_TRUE(framesDrawn(3));
    EXPECT_EQ(sizeOf(window), std::make_pair(452, 600)) << "the user's choice wins";

    click(at200.px(30), at200.px(110), 3);
    click(at200.px(40), at200.px(110 + 7));  // follow the host
    ASSERT_TRUE(waitUntil([&] { return controller.choices() == std::vector<int>{200, 0}; }));
    EXPECT_TRUE(waitUntil([&] {
        panel.idle();
        return sizeOf(window) == std::make_pair(339, 450);
    }));
    EXPECT_EQ(differingOnceDrawn(window, at150, inMemory(at150)), 0) << "pixels differ from the panel at 150 %";
    EXPECT_EQ(controller.sizeRequests().back(), std::make_pair(339, 450));
}

// The editor on the desktop at 192 dpi that the test
// x11_editor_follows_the_desktop_scale runs it on (Xft.dpi on the root
// window), and with GDK_SCALE set over it, as a Linux host opens it: the
// size effEditGetRect answers, the window effEditOpen opens, and a choice
// from the panel's size menu, which the host hears of through
// audioMasterSizeWindow where it says it can size its window.
class X11DesktopScaleTest : public X11EditorTest {
protected:
    void SetUp() override {
        X11EditorTest::SetUp();
        if (HasFatalFailure()) return;
        const std::string resources = rootResources();
        ASSERT_NE(resources.find("\nXft.dpi: 192\n"), std::string::npos)
            << "run on a display whose resources say Xft.dpi: 192; they say: " << resources;
    }
    void TearDown() override {
        unsetenv("GDK_SCALE");
        X11EditorTest::TearDown();
    }
    std::string rootResources() {
        const Atom resourceManager = XInternAtom(display, "RESOURCE_MANAGER", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display, DefaultRootWindow(display), resourceManager, 0, 1 << 16, False, XA_STRING,
                               &type, &format, &items, &remaining, &data) == Success &&
            data && format == 8)
            text.assign(reinterpret_cast<const char*>(data), items);
        if (data) XFree(data);
        return text;
    }
    using Size = std::pair<int, int>;
    Size rect() {
        ERect* rect = nullptr;
        if (dispatch(effect, effEditGetRect, 0, 0, &rect) != 1 || !rect) return {0, 0};
        return {rect->right - rect->left, rect->bottom - rect->top};
    }
    Size sizeOf(Window window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes)) return {0, 0};
        return {attributes.width, attributes.height};
    }
    // A click at a point of the panel given in its 100 % layout, at the size
    // it is shown: the editor sits at its parent's corner, the screen's.
    void clickAt(unsigned which, int x, int y, int width) {
        pointerTo(x * width / kWidth, y * width / kWidth);
        button(which, true);
        button(which, false);
    }
    // A right click on the background, then a left click on a row of the
    // menu it opens: 76 x 70 (layout) pixels, rows of 14 from 'Follow host'
    // to 300 %, whose corner is the click's rounded down to even pixels,
    // moved to stay on the panel. Near the panel's corner by default.
    void chooseFromTheMenu(int row, int shownWidth, int x = 151, int y = 121) {
        clickAt(3, x, y, shownWidth);
        const int left = std::min(x, kWidth - 76) & ~1, top = std::min(y, kHeight - 70) & ~1;
        clickAt(1, left + 38, top + 14 * row + 7, shownWidth);
    }
    // Idles as the host does until the window has the size and the host has
    // heard what it is going to hear of it.
    bool idleUntil(Window editor, Size size, const std::function<bool()>& heard) {
        return waitUntil([&] {
            dispatch(effect, effEditIdle);
            XSync(display, False);
            return sizeOf(editor) == size && heard();
        });
    }
    std::vector<Size> sizeRequests() {
        std::vector<Size> sizes;
        for (const HostCall& call : host.callsOf(audioMasterSizeWindow)) sizes.emplace_back(call.index, call.value);
        return sizes;
    }
    int sizeWindowQuestions() {
        int asked = 0;
        for (const HostCall& call : host.callsOf(audioMasterCanDo)) asked += call.text == "sizeWindow";
        return asked;
    }
};

TEST_F(X11DesktopScaleTest, RectOpenAndMenuChoiceFollowTheDesktop) {
    const struct {
        const char* gdkScale;  // null: unset, the resource decides
        Size desktop;          // the panel at the desktop's density
        int row;               // the menu row the user chooses
        Size chosen;
    } desktops[] = {
        {nullptr, {452, 600}, 1, {226, 300}},
        {"3", {678, 900}, 2, {339, 450}},
        {"1", {226, 300}, 3, {452, 600}},
    };
    const struct {
        const char* what;
        bool listed;
        VstIntPtr answer;
    } hosts[] = {{"can size its window", true, 1}, {"cannot", true, -1}, {"does not say", false, 0}};
    for (const auto& desktop : desktops) {
        for (const auto& kind : hosts) {
            SCOPED_TRACE(std::string("GDK_SCALE ") + (desktop.gdkScale ? desktop.gdkScale : "unset") +
                         ", a host that " + kind.what);
            if (desktop.gdkScale)
                setenv("GDK_SCALE", desktop.gdkScale, 1);
            else
                unsetenv("GDK_SCALE");
            dispatch(effect, effClose);  // a new instance: the user has chosen nothing yet
            effect = moduleUnderTest().createInstance(RecordingHost::callback());
            ASSERT_NE(effect, nullptr);
            host.clear();
            host.canDoAnswers.clear();
            if (kind.listed) host.canDoAnswers["sizeWindow"] = kind.answer;
            const bool sizes = kind.answer == 1;

            ASSERT_EQ(rect(), desktop.desktop) << "before the editor opens";
            XResizeWindow(display, parent, desktop.desktop.first, desktop.desktop.second);  // as hosts do
            XSync(display, False);
            const Window editor = openEditor(parent);
            ASSERT_NE(editor, 0u);
            EXPECT_EQ(sizeOf(editor), desktop.desktop);
            EXPECT_EQ(rect(), desktop.desktop);

            chooseFromTheMenu(desktop.row, desktop.desktop.first);
            EXPECT_TRUE(idleUntil(editor, desktop.chosen, [&] { return sizeWindowQuestions() > 0; }))
                << "the window has the chosen size and the host was asked whether it can size its own";
            EXPECT_EQ(sizeRequests(), sizes ? std::vector<Size>{desktop.chosen} : std::vector<Size>{});
            EXPECT_EQ(rect(), desktop.chosen);

            // 'Follow host': the desktop's size again. The host's window has
            // kept its size where the host could not change it: the click is
            // where both sizes show the panel.
            chooseFromTheMenu(0, desktop.chosen.first, 10, 10);
            EXPECT_TRUE(idleUntil(editor, desktop.desktop, [&] { return sizeWindowQuestions() > 1; }));
            const std::vector<Size> both{desktop.chosen, desktop.desktop};
            EXPECT_EQ(sizeRequests(), sizes ? both : std::vector<Size>{});
            dispatch(effect, effEditClose);
            EXPECT_EQ(rect(), desktop.desktop);
        }
    }
}

// The user's choice lasts as long as the instance: closed and opened again,
// the editor keeps it, and the host is told the chosen size before the open.
TEST_F(X11DesktopScaleTest, TheChoiceOutlivesTheEditorsWindow) {
    host.canDoAnswers["sizeWindow"] = 1;
    XResizeWindow(display, parent, 452, 600);
    const Window editor = openEditor(parent);
    ASSERT_NE(editor, 0u);
    chooseFromTheMenu(4, 452, 221, 295);  // by the corner: the menu moves up and left
    ASSERT_TRUE(idleUntil(editor, {678, 900}, [&] { return !sizeRequests().empty(); }));
    dispatch(effect, effEditClose);
    EXPECT_EQ(rect(), Size(678, 900));
    XResizeWindow(display, parent, 678, 900);
    const Window again = openEditor(parent);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(sizeOf(again), Size(678, 900));
    dispatch(effect, effEditClose);
    // Another instance follows the desktop.
    AEffect* other = moduleUnderTest().createInstance(RecordingHost::callback());
    ASSERT_NE(other, nullptr);
    ERect* otherRect = nullptr;
    ASSERT_EQ(dispatch(other, effEditGetRect, 0, 0, &otherRect), 1);
    EXPECT_EQ(Size(otherRect->right, otherRect->bottom), Size(452, 600));
    dispatch(other, effClose);
}

// A host that ends without closing what it opened leaves them unfreed, as
// it means to: the leak check of the sanitizer builds is off in such a child.
bool leavesItsEffectsOpen = false;
}  // namespace
extern "C" int __lsan_is_turned_off() { return leavesItsEffectsOpen ? 1 : 0; }
namespace {

// Runs body in a child process and gives its exit status, or -1 when it
// did not end within the time: a hang is a failure, not a stuck test.
int statusOfChild(const std::function<void()>& body, int seconds = 20) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        body();
        std::_Exit(99);  // body was to end the process itself
    }
    for (int waited = 0; waited < seconds * 100; ++waited) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return status;
        waitMs(10);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// A host that quits, or unloads the module, while an editor of it is open:
// the process ends cleanly, with no abort from the editor's thread.
TEST_F(X11EditorTest, AHostEndingWithTheEditorOpenEndsCleanly) {
    void* in = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent));
    const int exited = statusOfChild([&] {
        leavesItsEffectsOpen = true;
        AEffect* own = moduleUnderTest().createInstance(RecordingHost::callback());
        if (!own || dispatch(own, effEditOpen, 0, 0, in) != 1) std::_Exit(2);
        waitMs(100);  // its thread draws a few frames
        std::exit(0);
    });
    EXPECT_TRUE(WIFEXITED(exited) && WEXITSTATUS(exited) == 0) << "exit() with the editor open: status " << exited;

    // A copy of the module, so that its unload really unloads it.
    const std::string copy = ::testing::TempDir() + "/unloaded-module.so";
    {
        std::ifstream from(DVQ_MODULE_PATH, std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
    }
    const int unloaded = statusOfChild([&] {
        leavesItsEffectsOpen = true;
        void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) std::_Exit(2);
        using Entry = AEffect* (*)(audioMasterCallback);
        auto entry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
        AEffect* own = entry ? entry(RecordingHost::callback()) : nullptr;
        if (!own || dispatch(own, effEditOpen, 0, 0, in) != 1) std::_Exit(2);
        waitMs(100);
        dlclose(library);
        std::exit(0);
    });
    std::remove(copy.c_str());
    EXPECT_TRUE(WIFEXITED(unloaded) && WEXITSTATUS(unloaded) == 0)
        << "unloading the module with the editor open, then exit(): status " << unloaded;
}

}  // namespace

