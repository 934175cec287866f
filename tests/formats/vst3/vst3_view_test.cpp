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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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

class RecordingHandler : public HostObject<IComponentHandler>, public IComponentHandler2 {
public:
    tresult VST3CALL queryInterface(const TUID iid, void** object) override {
        if (sameUid(iid, IComponentHandler2::iid)) {
            *object = static_cast<IComponentHandler2*>(this);
            return kResultOk;
        }
        return HostObject<IComponentHandler>::queryInterface(iid, object);
    }
    uint32 VST3CALL addRef() override { return 1; }
    uint32 VST3CALL release() override { return 1; }
    tresult VST3CALL setDirty(TBool dirty) override {
        dirtyMarks += dirty ? 1 : 0;
        return kResultOk;
    }
    tresult VST3CALL requestOpenEditor(FIDString) override { return kResultFalse; }
    tresult VST3CALL startGroupEdit() override { return kResultFalse; }
    tresult VST3CALL finishGroupEdit() override { return kResultFalse; }
    int dirtyMarks = 0;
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
    // As a host does: its window takes the size, then the view hears of it.
    tresult VST3CALL resizeView(IPlugView* view, ViewRect* size) override {
        if (!view || !size) return kInvalidArgument;
        resizes.push_back({size->right - size->left, size->bottom - size->top});
        if (resizeWindow) resizeWindow(resizes.back().first, resizes.back().second);
        view->onSize(size);
        return kResultTrue;
    }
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
    std::vector<std::pair<int, int>> resizes;  // the sizes the view asked for
    std::function<void(int, int)> resizeWindow;
};

// A state in memory, read from its start.
class MemoryStream : public HostObject<IBStream> {
public:
    explicit MemoryStream(std::string bytes = {}) : bytes(std::move(bytes)) {}
    tresult VST3CALL read(void* buffer, int32 count, int32* done) override {
        const int32 n = std::max(0, std::min<int32>(count, static_cast<int32>(bytes.size() - at)));
        std::memcpy(buffer, bytes.data() + at, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
        if (done) *done = n;
        return kResultOk;
    }
    tresult VST3CALL write(void* buffer, int32 count, int32* done) override {
        bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        if (done) *done = count;
        return kResultOk;
    }
    tresult VST3CALL seek(int64, int32, int64*) override { return kNotImplemented; }
    tresult VST3CALL tell(int64* position) override {
        *position = static_cast<int64>(at);
        return kResultOk;
    }
    std::string bytes;
    std::size_t at = 0;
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
        frame.resizeWindow = [this](int width, int height) {
            XResizeWindow(display, parent, static_cast<unsigned>(width), static_cast<unsigned>(height));
            XSync(display, False);
        };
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

    // A press and release of a mouse button (1 left, 3 right) at a point of the panel.
    void click(int x, int y, unsigned which) {
        pointerTo(x, y);
        for (Bool down : {True, False}) {
            XTestFakeButtonEvent(display, which, down, 0);
            XSync(display, False);
            frame.run(40);
        }
    }
    // A right-click on the background at (21, 121) of the layout, the panel
    // drawn at halves / 2, opens the size menu with its corner at (20, 120);
    // then a left-click on a row (0 follows the host, 1 to 4 choose 100 to 300 %).
    void chooseFromMenu(int halves, int row) {
        const auto at = [&](int length) { return length * halves / 2; };
        click(at(21), at(121), 3);
        click(at(20 + 38), at(120 + 14 * row + 7), 1);
    }
    using Size = std::pair<int, int>;
    static Size viewSize(IPlugView* of) {
        ViewRect size{};
        EXPECT_EQ(of->getSize(&size), kResultOk);
        return {size.right - size.left, size.bottom - size.top};
    }
    Size viewSize() { return viewSize(view); }
    // The panel's window in the parent.
    Size windowSize() {
        const std::vector<Window> inParent = children(parent);
        XWindowAttributes attributes{};
        if (inParent.size() != 1 || !XGetWindowAttributes(display, inParent[0], &attributes)) return {0, 0};
        return {attributes.width, attributes.height};
    }
    static tresult setScale(IPlugView* of, float factor) {
        void* support = nullptr;
        EXPECT_EQ(of->queryInterface(IPlugViewContentScaleSupport::iid, &support), kResultOk);
        if (!support) return kNoInterface;
        const tresult result = static_cast<IPlugViewContentScaleSupport*>(support)->setContentScaleFactor(factor);
        static_cast<IPlugViewContentScaleSupport*>(support)->release();
        return result;
    }
    static std::string controllerState(IEditController* of) {
        MemoryStream stream;
        EXPECT_EQ(of->getState(&stream), kResultOk);
        return stream.bytes;
    }
    static tresult loadControllerState(IEditController* into, const std::string& bytes) {
        MemoryStream stream(bytes);
        return into->setState(&stream);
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

// The host's content scale factor sizes the view: getSize answers at once,
// before the view is attached too, and at its next tick the open panel takes
// the size and asks the frame for it, once for each change. A factor that
// names no size changes nothing.
TEST_F(Vst3ViewTest, TheHostsContentScaleSizesTheViewAndTheFrameIsAskedForIt) {
    view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(setScale(view, 2.0f), kResultTrue);
    EXPECT_EQ(viewSize(), Size(452, 600)) << "before the view is attached";
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)),
                             kPlatformTypeX11EmbedWindowID),
              kResultOk);
    frame.run(60);
    EXPECT_EQ(windowSize(), Size(452, 600));
    EXPECT_TRUE(frame.resizes.empty()) << "the host had the size from getSize";
    const struct {
        float factor;
        Size size;
    } cases[] = {{1.0f, {226, 300}}, {1.25f, {339, 450}}, {1.5f, {339, 450}},
                 {2.0f, {452, 600}}, {3.0f, {678, 900}},  {4.0f, {678, 900}}};
    Size known{452, 600};
    std::size_t changes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        ASSERT_EQ(setScale(view, c.factor), kResultTrue);
        EXPECT_EQ(viewSize(), c.size);
        if (c.size != known) ++changes;
        known = c.size;
        frame.run(60);
        EXPECT_EQ(windowSize(), c.size);
        ASSERT_EQ(frame.resizes.size(), changes);
        EXPECT_EQ(frame.resizes.back(), c.size);
    }
    for (float unusable : {std::nanf(""), 0.0f, -1.0f, HUGE_VALF}) {
        EXPECT_EQ(setScale(view, unusable), kResultFalse) << unusable;
        EXPECT_EQ(viewSize(), Size(678, 900)) << unusable;
    }
    frame.run(60);
    EXPECT_EQ(windowSize(), Size(678, 900));
    EXPECT_EQ(frame.resizes.size(), changes);
}

// The user's size from the panel's menu wins over the host's factor, the
// frame is asked for it, and it travels with the controller's own state; a
// version 1 record, from before there was a choice, loads as following the
// host.
TEST_F(Vst3ViewTest, TheUsersSizeWinsOverTheHostsAndTravelsWithTheControllerState) {
    ASSERT_TRUE(open());
    ASSERT_EQ(setScale(view, 2.0f), kResultTrue);
    frame.run(60);
    ASSERT_EQ(windowSize(), Size(452, 600));
    chooseFromMenu(4, 4);  // 300 %
    frame.run(60);
    EXPECT_EQ(handler.dirtyMarks, 1) << "the host hears that its saved state is out of date";
    EXPECT_EQ(viewSize(), Size(678, 900));
    EXPECT_EQ(windowSize(), Size(678, 900));
    ASSERT_FALSE(frame.resizes.empty());
    EXPECT_EQ(frame.resizes.back(), Size(678, 900));
    ASSERT_EQ(setScale(view, 1.0f), kResultTrue);
    EXPECT_EQ(viewSize(), Size(678, 900)) << "the host's factor overrode the user's size";
    ViewRect proposed{10, 20, 236, 320};
    EXPECT_EQ(view->checkSizeConstraint(&proposed), kResultTrue);
    EXPECT_EQ(proposed.right - proposed.left, 678);
    const std::string saved = controllerState(controller);
    EXPECT_EQ(saved, std::string("GmkDVQed\x02\0\0\0\x2C\x01\0\0", 16)) << "version 2, 300 %";

    void* made = nullptr;
    ASSERT_EQ(factory->createInstance(kControllerId, IEditController::iid, &made), kResultOk);
    auto* other = static_cast<IEditController*>(made);
    ASSERT_EQ(other->initialize(nullptr), kResultOk);
    IPlugView* otherView = other->createView(ViewType::kEditor);
    ASSERT_NE(otherView, nullptr);
    EXPECT_EQ(setScale(otherView, 1.5f), kResultTrue);
    EXPECT_EQ(loadControllerState(other, saved), kResultOk);
    EXPECT_EQ(viewSize(otherView), Size(678, 900)) << "the state's choice";
    EXPECT_EQ(loadControllerState(other, saved.substr(0, 8) + std::string("\x01\0\0\0", 4)), kResultOk);
    EXPECT_EQ(viewSize(otherView), Size(339, 450)) << "a version 1 record follows the host";
    otherView->release();
    other->terminate();
    other->release();

    chooseFromMenu(6, 0);  // follow the host again
    frame.run(60);
    EXPECT_EQ(viewSize(), Size(226, 300));
    EXPECT_EQ(windowSize(), Size(226, 300));
    EXPECT_EQ(frame.resizes.back(), Size(226, 300));
    EXPECT_EQ(controllerState(controller).substr(12), std::string(4, '\0'));
    EXPECT_TRUE(handler.edits.empty()) << "the menu changed a value";
}

// The host's window takes the panel's sizes alone, 226:300 in steps:
// checkSizeConstraint snaps a rectangle to the nearest, its corner kept, and
// onSize gives the panel the host's size.
TEST_F(Vst3ViewTest, TheHostsWindowTakesThePanelsSizesAlone) {
    ASSERT_TRUE(open());
    EXPECT_EQ(view->canResize(), kResultTrue);
    const struct {
        ViewRect proposed, answer;
    } cases[] = {{{0, 0, 300, 400}, {0, 0, 339, 450}},
                 {{10, 20, 510, 520}, {10, 20, 462, 620}},
                 {{-50, -60, 650, 790}, {-50, -60, 628, 840}},
                 {{5, 5, 5, 5}, {5, 5, 231, 305}},
                 {{100, 100, 0, 0}, {100, 100, 326, 400}},
                 {{0, 0, kMaxInt32, kMaxInt32}, {0, 0, 678, 900}},
                 {{0, 0, 226, 300}, {0, 0, 226, 300}}};
    for (const auto& c : cases) {
        ViewRect rect = c.proposed;
        SCOPED_TRACE(std::to_string(rect.left) + "," + std::to_string(rect.top) + " to " + std::to_string(rect.right) +
                     "," + std::to_string(rect.bottom));
        EXPECT_EQ(view->checkSizeConstraint(&rect), kResultTrue);
        EXPECT_EQ(std::vector<int32>({rect.left, rect.top, rect.right, rect.bottom}),
                  std::vector<int32>({c.answer.left, c.answer.top, c.answer.right, c.answer.bottom}));
        EXPECT_EQ(view->onSize(&rect), kResultOk);
        const Size size{rect.right - rect.left, rect.bottom - rect.top};
        EXPECT_EQ(viewSize(), size);
        frame.run(40);
        EXPECT_EQ(windowSize(), size);
    }
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(viewSize(), Size(226, 300));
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
