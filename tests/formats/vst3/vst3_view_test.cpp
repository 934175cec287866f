// The VST 3 module's view in a host's X11 window, driven as a Linux VST 3
// host drives it: the frame's run loop calls the view's timer and its
// handler for the X connection on the host's thread, and the user's drags
// and clicks reach the host's component handler as beginEdit, performEdit
// and endEdit. The host here is the test itself, on one thread.
// gtest first: Xlib's macros (None, Bool) would otherwise rename its types.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "formats/vst3/vst3_abi.h"
#include "panel_checks.h"
#include "plugin/parameters.h"

namespace {

using namespace vst3;

using panel_checks::kHeight;
using panel_checks::kWidth;
constexpr Uid kControllerId = inlineUid(0x476D4476, 0x51435452, 0x4C434F4D, 0x50525331);

using panel_checks::openFiles;
using panel_checks::threads;

// The in-memory panel at the parameters' defaults.
std::vector<unsigned char> inMemoryPanel() {
    float defaults[dvq::kNumParameters];
    for (int i = 0; i < dvq::kNumParameters; ++i) defaults[i] = dvq::parameterInfo(i).defaultValue;
    return panel_checks::inMemoryPanel(DVQ_SNAPSHOT_PATH, defaults);
}

// Host objects live on the test's stack: their counts change nothing.
template <typename Interface>
class HostObject : public Interface {
public:
    tresult VST3CALL queryInterface(const TUID iid, void** object) override {
        if (sameUid(iid, FUnknown::iid) || sameUid(iid, Interface::iid)) {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 VST3CALL addRef() override { return 1; }
    uint32 VST3CALL release() override { return 1; }
};

struct Edit {
    char kind;  // 'b'egin, 'p'erform, 'e'nd
    ParamID id;
    ParamValue value;
};

class RecordingHandler : public HostObject<IComponentHandler> {
public:
    tresult VST3CALL beginEdit(ParamID id) override { return record('b', id, 0.0); }
    tresult VST3CALL performEdit(ParamID id, ParamValue value) override { return record('p', id, value); }
    tresult VST3CALL endEdit(ParamID id) override { return record('e', id, 0.0); }
    tresult VST3CALL restartComponent(int32) override { return kResultOk; }
    tresult record(char kind, ParamID id, ParamValue value) {
        if (std::this_thread::get_id() != mainThread) ++offThread;
        edits.push_back({kind, id, value});
        return kResultOk;
    }
    std::vector<Edit> edits;
    std::thread::id mainThread = std::this_thread::get_id();
    int offThread = 0;
};

// The frame with the host's run loop, whose timers and descriptors the test runs.
class Frame : public HostObject<IPlugFrame>, public Linux::IRunLoop {
public:
    tresult VST3CALL queryInterface(const TUID iid, void** object) override {
        if (sameUid(iid, Linux::IRunLoop::iid)) {
            *object = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        return HostObject<IPlugFrame>::queryInterface(iid, object);
    }
    uint32 VST3CALL addRef() override { return 1; }
    uint32 VST3CALL release() override { return 1; }
    tresult VST3CALL resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }
    tresult VST3CALL registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
        handlers[handler] = fd;
        return kResultOk;
    }
    tresult VST3CALL unregisterEventHandler(Linux::IEventHandler* handler) override {
        return handlers.erase(handler) ? kResultOk : kInvalidArgument;
    }
    tresult VST3CALL registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval) override {
        timers.push_back(handler);
        return kResultOk;
    }
    tresult VST3CALL unregisterTimer(Linux::ITimerHandler* handler) override {
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (*it == handler) {
                timers.erase(it);
                return kResultOk;
            }
        return kInvalidArgument;
    }
    void run(int milliseconds) {
        for (int waited = 0; waited < milliseconds; waited += 5) {
            for (const auto& [handler, fd] : std::map<Linux::IEventHandler*, int>(handlers)) {
                pollfd ready{fd, POLLIN, 0};
                if (poll(&ready, 1, 0) > 0) handler->onFDIsSet(fd);
            }
            for (Linux::ITimerHandler* timer : std::vector<Linux::ITimerHandler*>(timers)) timer->onTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::map<Linux::IEventHandler*, int> handlers;
    std::vector<Linux::ITimerHandler*> timers;
};

class Vst3ViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module = dlopen(DVQ_VST3_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(module, kModuleEntryName));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry(module));
        auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(module, kGetFactoryEntryName));
        ASSERT_NE(getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE(factory, nullptr);
    }

    void SetUp() override {
        ASSERT_NE(factory, nullptr);
        for (int tries = 0; tries < 500 && !(display = XOpenDisplay(nullptr)); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(display, nullptr) << "no X display";
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapRaised(display, parent);
        XSync(display, False);
        void* made = nullptr;
        ASSERT_EQ(factory->createInstance(kControllerId, IEditController::iid, &made), kResultOk);
        controller = static_cast<IEditController*>(made);
        ASSERT_EQ(controller->initialize(nullptr), kResultOk);
        controller->setComponentHandler(&handler);
    }
    void TearDown() override {
        if (view) view->release();
        if (controller) {
            controller->setComponentHandler(nullptr);
            controller->terminate();
            controller->release();
        }
        if (!display) return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }
    std::vector<Window> children(Window window) {
        Window root = 0, parentOfWindow = 0, *list = nullptr;
        unsigned count = 0;
        XQueryTree(display, window, &root, &parentOfWindow, &list, &count);
        std::vector<Window> result(list, list + count);
        if (list) XFree(list);
        return result;
    }
    // createView, setFrame, getSize, attached: as an embedding host does.
    bool open() {
        view = controller->createView(ViewType::kEditor);
        if (!view || view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) return false;
        view->setFrame(&frame);
        ViewRect size{};
        if (view->getSize(&size) != kResultOk || size.right - size.left != kWidth || size.bottom - size.top != kHeight)
            return false;
        return view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)),
                              kPlatformTypeX11EmbedWindowID) == kResultOk;
    }
    void close() {
        view->removed();
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
    }
    int differingPixels(Window window, const std::vector<unsigned char>& expected) {
        return panel_checks::differingPixels(display, window, expected);
    }
    void pointerTo(int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
        frame.run(40);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display, 1, down ? True : False, 0);
        XSync(display, False);
        frame.run(40);
    }

    static inline void* module = nullptr;
    static inline IPluginFactory* factory = nullptr;
    RecordingHandler handler;
    Frame frame;
    Display* display = nullptr;
    Window parent = 0;
    IEditController* controller = nullptr;
    IPlugView* view = nullptr;
};

TEST_F(Vst3ViewTest, EmbedsOnTheHostsRunLoopWithoutAThreadAndDrawsThePanel) {
    const int threadsBefore = threads();
    ASSERT_TRUE(open());
    EXPECT_EQ(threads(), threadsBefore) << "the view made a thread of its own";
    EXPECT_EQ(frame.timers.size(), 1u);
    EXPECT_EQ(frame.handlers.size(), 1u) << "the X connection is watched";
    const std::vector<Window> inParent = children(parent);
    ASSERT_EQ(inParent.size(), 1u);
    const std::vector<unsigned char> expected = inMemoryPanel();
    ASSERT_EQ(expected.size(), std::size_t(kWidth * kHeight * 3));
    int differing = kWidth * kHeight;
    for (int round = 0; round < 60 && differing != 0; ++round) {
        frame.run(50);
        differing = differingPixels(inParent[0], expected);
    }
    EXPECT_EQ(differing, 0) << "pixels differ from the in-memory panel";
    EXPECT_TRUE(handler.edits.empty()) << "opening the view changed a value";
    EXPECT_EQ(view->canResize(), kResultFalse);
}

TEST_F(Vst3ViewTest, DragsAndClicksReachTheComponentHandler) {
    ASSERT_TRUE(open());
    frame.run(100);
    pointerTo(113, 66);  // "Reduction"
    button(true);
    pointerTo(113, 26);  // 40 pixels up: a tenth of the range
    button(false);
    ASSERT_GE(handler.edits.size(), 3u);
    EXPECT_EQ(handler.edits.front().kind, 'b');
    EXPECT_EQ(handler.edits.back().kind, 'e');
    for (const Edit& e : handler.edits) EXPECT_EQ(e.id, 0u);
    EXPECT_NEAR(handler.edits[handler.edits.size() - 2].value, 0.1, 1e-6);
    EXPECT_NEAR(controller->getParamNormalized(0), 0.1, 1e-6);

    handler.edits.clear();
    pointerTo(190, 250);  // "Boost"
    button(true);
    button(false);
    ASSERT_EQ(handler.edits.size(), 3u);
    EXPECT_EQ(handler.edits[1].kind, 'p');
    EXPECT_EQ(handler.edits[1].id, static_cast<ParamID>(dvq::kBoost));
    EXPECT_EQ(handler.edits[1].value, 1.0);
    EXPECT_EQ(handler.offThread, 0);
}

TEST_F(Vst3ViewTest, RefusesOtherPlatformsAndAParentThatIsNotThere) {
    view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t{1}), kPlatformTypeX11EmbedWindowID), kResultFalse)
        << "no run loop without a frame";
    view->setFrame(&frame);
    const int filesBefore = openFiles();
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t{0x7FFFFFF0}), kPlatformTypeX11EmbedWindowID),
              kResultFalse);
    EXPECT_EQ(openFiles(), filesBefore);
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_TRUE(frame.handlers.empty());
}

TEST_F(Vst3ViewTest, AttachAndRemoveCyclesLeaveNothingBehind) {
    ASSERT_TRUE(open());  // once first: what is made once per process exists
    close();
    const int threadsBefore = threads(), filesBefore = openFiles();
    for (int cycle = 0; cycle < 100; ++cycle) {
        ASSERT_TRUE(open()) << "cycle " << cycle;
        frame.run(cycle % 10 == 0 ? 40 : 0);
        close();
    }
    XSync(display, False);
    EXPECT_TRUE(children(parent).empty());
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_TRUE(frame.handlers.empty());
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_EQ(openFiles(), filesBefore);
}

}  // namespace
