// The LV2 UI module in a host's X11 window, driven as LV2 hosts drive it:
// instantiated with ui:parent, fed port events, ticked through its idle
// interface, writing the values the user sets through the host's write
// function. The host here is the test itself, on one thread.
// gtest first: Xlib's macros (None, Bool) would otherwise rename its types.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "panel_checks.h"
#include "plugin/parameters.h"
#include "plugin/program_bank.h"

namespace {

using panel_checks::kHeight;
using panel_checks::kWidth;
constexpr std::uint32_t kFirstControl = 4, kGainReduction = 12, kOutputPeak = 13, kClip = 14;
constexpr const char* kPluginUri = "urn:gmk-5804-dvq:lv2";

using panel_checks::openFiles;
using panel_checks::threads;

using Values = std::vector<float>;

Values programValues(int program) { return Values(dvq::FactoryPresets[program], dvq::FactoryPresets[program] + 8); }

// The in-memory panel for the values and meter readings, as dvq-snapshot draws it.
// The in-memory panel for the values; one tick (" --ticks 1") shows readings
// that every tick receives anew.
std::vector<unsigned char> inMemoryPanel(const Values& values, const std::string& options = " --ticks 5") {
    return panel_checks::inMemoryPanel(DVQ_SNAPSHOT_PATH, values.data(), options);
}

struct Write {
    std::uint32_t port;
    float value;
    std::thread::id thread;
};
struct Touch {
    std::uint32_t port;
    bool grabbed;
};

class Lv2UiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module = dlopen(DVQ_LV2_UI_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(entry(1), nullptr);
        EXPECT_STREQ(descriptor->URI, "urn:gmk-5804-dvq:lv2#ui");
    }

    void SetUp() override {
        ASSERT_NE(descriptor, nullptr);
        for (int tries = 0; tries < 500 && !(display = XOpenDisplay(nullptr)); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(display, nullptr) << "no X display";
        parent = createParent();
        touchFeature = {this, [](LV2UI_Feature_Handle self, uint32_t port, bool grabbed) {
                            static_cast<Lv2UiTest*>(self)->touches.push_back({port, grabbed});
                        }};
        resizeFeature = {this, [](LV2UI_Feature_Handle self, int width, int height) {
                             static_cast<Lv2UiTest*>(self)->resized = {width, height};
                             return 0;
                         }};
        idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
    }
    void TearDown() override {
        if (ui) descriptor->cleanup(ui);
        if (!display) return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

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

    static void write(LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
        ASSERT_EQ(size, sizeof(float));
        ASSERT_EQ(protocol, 0u);
        static_cast<Lv2UiTest*>(self)->writes.push_back(
            {port, *static_cast<const float*>(buffer), std::this_thread::get_id()});
    }

    LV2UI_Handle instantiate(Window in, const char* pluginUri = kPluginUri) {
        LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(in))};
        LV2_Feature touch{LV2_UI__touch, &touchFeature};
        LV2_Feature resize{LV2_UI__resize, &resizeFeature};
        const LV2_Feature* features[] = {&parentFeature, &touch, &resize, nullptr};
        widget = nullptr;
        return descriptor->instantiate(descriptor, pluginUri, DVQ_LV2_BUNDLE_DIR, write, this, &widget, features);
    }
    // What a host sends when it shows the UI: every control port's value.
    void sendPorts(const Values& values, float gain = 1.0f, float peak = 0.0f, float clip = 0.0f) {
        for (std::uint32_t i = 0; i < 8; ++i) descriptor->port_event(ui, kFirstControl + i, 4, 0, &values[i]);
        descriptor->port_event(ui, kGainReduction, 4, 0, &gain);
        descriptor->port_event(ui, kOutputPeak, 4, 0, &peak);
        descriptor->port_event(ui, kClip, 4, 0, &clip);
    }
    // Host idles for a while, as a toolkit's main loop would.
    void idleFor(int milliseconds, const std::function<void()>& eachTime = {}) {
        for (int waited = 0; waited < milliseconds; waited += 5) {
            if (eachTime) eachTime();
            EXPECT_EQ(idle->idle(ui), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    int differingPixels(const std::vector<unsigned char>& expected) {
        XImage* image = XGetImage(display, widgetWindow(), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image) return kWidth * kHeight;
        int differing = 0;
        lastDifference = {kWidth, kHeight, -1, -1};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const unsigned char* want = &expected[(std::size_t(y) * kWidth + x) * 3];
                if (((pixel >> 16) & 0xFF) == want[0] && ((pixel >> 8) & 0xFF) == want[1] && (pixel & 0xFF) == want[2])
                    continue;
                ++differing;
                lastDifference = {std::min(lastDifference[0], x), std::min(lastDifference[1], y),
                                  std::max(lastDifference[2], x), std::max(lastDifference[3], y)};
            }
        if (differing) {  // kept for whoever looks into the failure
            std::ofstream actual(::testing::TempDir() + "lv2-ui-actual.ppm", std::ios::binary);
            actual << "P6\n" << kWidth << " " << kHeight << "\n255\n";
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    actual.put(char((pixel >> 16) & 0xFF)).put(char((pixel >> 8) & 0xFF)).put(char(pixel & 0xFF));
                }
        }
        XDestroyImage(image);
        return differing;
    }
    // Idles until the window shows the picture, for up to three seconds.
    int idleUntilShown(const std::vector<unsigned char>& expected, const std::function<void()>& eachTime = {}) {
        int differing = kWidth * kHeight;
        for (int round = 0; round < 60 && differing != 0; ++round) {
            idleFor(50, eachTime);
            differing = differingPixels(expected);
        }
        return differing;
    }
    Window widgetWindow() const { return static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget)); }
    void pointerTo(int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
        idleFor(40);
    }
    void button(unsigned which, bool down) {
        XTestFakeButtonEvent(display, which, down ? True : False, 0);
        XSync(display, False);
        idleFor(40);
    }

    static inline void* module = nullptr;
    static inline const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    Display* display = nullptr;
    Window parent = 0;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;
    LV2UI_Touch touchFeature{};
    LV2UI_Resize resizeFeature{};
    std::pair<int, int> resized{0, 0};
    std::vector<Write> writes;
    std::vector<Touch> touches;
    std::array<int, 4> lastDifference{};  // the differing pixels' bounds: left, top, right, bottom
};

TEST_F(Lv2UiTest, EmbedsInTheParentWithoutAThreadAndDrawsThePortsValues) {
    const int threadsBefore = threads();
    ui = instantiate(parent);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(threads(), threadsBefore) << "the UI made a thread of its own";
    const std::vector<Window> inParent = children(parent);
    ASSERT_EQ(inParent.size(), 1u);
    EXPECT_EQ(inParent[0], widgetWindow());
    EXPECT_EQ(resized, std::make_pair(kWidth, kHeight));
    XWindowAttributes attributes;
    XGetWindowAttributes(display, widgetWindow(), &attributes);
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_EQ(attributes.height, kHeight);

    // A program, then another: the panel follows the port events.
    for (int program : {0, 3}) {
        SCOPED_TRACE("program " + std::to_string(program));
        const Values values = programValues(program);
        const std::vector<unsigned char> expected = inMemoryPanel(values);
        ASSERT_EQ(expected.size(), std::size_t(kWidth * kHeight * 3));
        sendPorts(values);
        EXPECT_EQ(idleUntilShown(expected), 0) << "pixels differ from the in-memory panel in (" << lastDifference[0]
                                               << ", " << lastDifference[1] << ") to (" << lastDifference[2] << ", "
                                               << lastDifference[3] << ")";
    }
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_TRUE(writes.empty()) << "values the host sent were written back";
}

TEST_F(Lv2UiTest, MeterPortsDriveTheMeters) {
    ui = instantiate(parent);
    ASSERT_NE(ui, nullptr);
    const Values values = programValues(1);
    const std::vector<unsigned char> expected = inMemoryPanel(values, " --ticks 1 --min-gain 0.25 --peak 0.5 --clip");
    ASSERT_EQ(expected.size(), std::size_t(kWidth * kHeight * 3));
    // The plug-in holds its readings on the ports; the host sends them at each of its updates.
    EXPECT_EQ(idleUntilShown(expected, [&] { sendPorts(values, 0.25f, 0.5f, 1.0f); }), 0)
        << "in (" << lastDifference[0] << ", " << lastDifference[1] << ") to (" << lastDifference[2] << ", "
        << lastDifference[3] << ")";
}

TEST_F(Lv2UiTest, DragsAndClicksReachTheHostsWriteFunctionOnItsThread) {
    ui = instantiate(parent);
    ASSERT_NE(ui, nullptr);
    sendPorts(programValues(0));
    idleFor(100);

    pointerTo(113, 66);  // "Reduction"
    button(1, true);
    pointerTo(113, 26);  // 40 pixels up: a tenth of the range
    button(1, false);
    ASSERT_FALSE(writes.empty());
    for (const Write& w : writes) {
        EXPECT_EQ(w.port, kFirstControl + 0);
        EXPECT_EQ(w.thread, std::this_thread::get_id());
    }
    EXPECT_NEAR(writes.back().value, programValues(0)[0] + 0.1f, 1e-6f);
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].port, kFirstControl + 0);
    EXPECT_TRUE(touches[0].grabbed);
    EXPECT_EQ(touches[1].port, kFirstControl + 0);
    EXPECT_FALSE(touches[1].grabbed);

    writes.clear();
    const float boost = programValues(0)[dvq::kBoost];
    pointerTo(190, 250);  // "Boost"
    button(1, true);
    button(1, false);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].port, kFirstControl + dvq::kBoost);
    EXPECT_EQ(writes[0].value, boost == 0.0f ? 1.0f : 0.0f);
}

TEST_F(Lv2UiTest, RefusesWithoutAUsableParentOrForAnotherPlugin) {
    const int filesBefore = openFiles(), threadsBefore = threads();
    const LV2_Feature* none[] = {nullptr};
    EXPECT_EQ(descriptor->instantiate(descriptor, kPluginUri, DVQ_LV2_BUNDLE_DIR, write, this, &widget, none), nullptr);
    EXPECT_EQ(instantiate(parent, "urn:example:another"), nullptr);
    EXPECT_EQ(instantiate(0x7FFFFFF0), nullptr);  // no such window
    EXPECT_TRUE(children(parent).empty());
    EXPECT_EQ(openFiles(), filesBefore);
    EXPECT_EQ(threads(), threadsBefore);
}

// jalv.gtk3 sends port events through a null handle once its window is closed.
TEST_F(Lv2UiTest, CallsWithoutAnInstanceAreIgnored) {
    const float value = 1.0f;
    for (std::uint32_t port : {kFirstControl, kGainReduction, kOutputPeak, kClip})
        descriptor->port_event(nullptr, port, 4, 0, &value);
    EXPECT_NE(idle->idle(nullptr), 0) << "no instance: nothing to idle";
    descriptor->cleanup(nullptr);
}

TEST_F(Lv2UiTest, ParentDestroyedUnderTheUiEndsItsIdle) {
    const Window doomed = createParent();
    ui = instantiate(doomed);
    ASSERT_NE(ui, nullptr);
    idleFor(60);
    XDestroyWindow(display, doomed);
    XSync(display, False);
    int result = 0;
    for (int i = 0; i < 2000 && result == 0; ++i) {  // till the server's notice arrives
        result = idle->idle(ui);
        if (result == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(result, 0) << "idle tells the host the window has gone";
    // Whether or not the host stops idling, cleanup afterwards is safe.
    descriptor->cleanup(ui);
    ui = nullptr;
}

TEST_F(Lv2UiTest, InstantiateAndCleanupCyclesLeaveNothingBehind) {
    // One cycle first, so that anything made once per process already exists.
    ui = instantiate(parent);
    ASSERT_NE(ui, nullptr);
    descriptor->cleanup(ui);
    ui = nullptr;
    const int threadsBefore = threads(), filesBefore = openFiles();
    for (int cycle = 0; cycle < 100; ++cycle) {
        ui = instantiate(parent);
        ASSERT_NE(ui, nullptr) << "cycle " << cycle;
        sendPorts(programValues(cycle % 10));
        for (int i = 0; i < (cycle % 10 == 0 ? 10 : 1); ++i) idle->idle(ui);
        descriptor->cleanup(ui);
        ui = nullptr;
    }
    XSync(display, False);
    EXPECT_TRUE(children(parent).empty());
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_EQ(openFiles(), filesBefore);
}

}  // namespace
