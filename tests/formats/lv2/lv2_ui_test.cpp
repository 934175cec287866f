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
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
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
        // As a host does: its window takes the size the UI asks for.
        resizeFeature = {this, [](LV2UI_Feature_Handle handle, int width, int height) {
                             auto* self = static_cast<Lv2UiTest*>(handle);
                             self->resized = {width, height};
                             self->resizes.emplace_back(width, height);
                             XResizeWindow(self->display, self->hostWindow, width, height);
                             return 0;
                         }};
        mapFeature = {this, [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
                          auto& uris = static_cast<Lv2UiTest*>(handle)->uris;
                          const auto known = std::find(uris.begin(), uris.end(), uri);
                          if (known != uris.end()) return static_cast<LV2_URID>(known - uris.begin() + 1);
                          uris.emplace_back(uri);
                          return static_cast<LV2_URID>(uris.size());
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
        hostWindow = in;
        return descriptor->instantiate(descriptor, pluginUri, DVQ_LV2_BUNDLE_DIR, write, this, &widget, features);
    }
    // What the host passes in the options feature: its scale factor, of a
    // type, among other options the UI does not read.
    struct HostOptions {
        std::optional<float> scaleFactor;
        const char* type = "http://lv2plug.in/ns/ext/atom#Float";
        bool map = true;  // whether the host offers its URID map
    };
    LV2UI_Handle instantiateWith(Window in, const HostOptions& given) {
        LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(in))};
        LV2_Feature touch{LV2_UI__touch, &touchFeature};
        LV2_Feature resize{LV2_UI__resize, &resizeFeature};
        LV2_Feature map{LV2_URID__map, &mapFeature};
        const float updateRate = 60.0f, factor = given.scaleFactor.value_or(0.0f);
        const std::int32_t wholeFactor = static_cast<std::int32_t>(factor);
        const bool isInt = std::string(given.type) == "http://lv2plug.in/ns/ext/atom#Int";
        std::vector<LV2_Options_Option> options = {{LV2_OPTIONS_INSTANCE, 0, urid(LV2_UI__updateRate), sizeof(float),
                                                    urid("http://lv2plug.in/ns/ext/atom#Float"), &updateRate}};
        if (given.scaleFactor)
            options.push_back({LV2_OPTIONS_INSTANCE, 0, urid(LV2_UI__scaleFactor), 4, urid(given.type),
                               isInt ? static_cast<const void*>(&wholeFactor) : &factor});
        options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        LV2_Feature optionsFeature{LV2_OPTIONS__options, options.data()};
        std::vector<const LV2_Feature*> features = {&parentFeature, &touch, &resize, &optionsFeature};
        if (given.map) features.push_back(&map);
        features.push_back(nullptr);
        widget = nullptr;
        hostWindow = in;
        return descriptor->instantiate(descriptor, kPluginUri, DVQ_LV2_BUNDLE_DIR, write, this, &widget,
                                       features.data());
    }
    LV2_URID urid(const char* uri) { return mapFeature.map(mapFeature.handle, uri); }
    // The UI's options interface: a new scale factor, and what it answers.
    std::uint32_t setScaleFactor(const void* value, const char* type = "http://lv2plug.in/ns/ext/atom#Float",
                                 LV2_Options_Context context = LV2_OPTIONS_INSTANCE,
                                 const char* key = LV2_UI__scaleFactor) {
        const auto* options =
            static_cast<const LV2_Options_Interface*>(descriptor->extension_data(LV2_OPTIONS__interface));
        if (!options) return ~0u;
        const LV2_Options_Option list[] = {{context, 0, urid(key), 4, urid(type), value},
                                           {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        return options->set(ui, list);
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
    using Size = std::pair<int, int>;
    Size widgetSize() {
        XSync(display, False);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, widgetWindow(), &attributes)) return {0, 0};
        return {attributes.width, attributes.height};
    }
    // Host idles until the UI's window has the size, for up to three seconds.
    bool idleUntilSized(Size size) {
        for (int round = 0; round < 100; ++round) {
            if (widgetSize() == size && resized == size) return true;
            idleFor(30);
        }
        return false;
    }
    // A click at a point of the panel's 100 % layout, at the size it is
    // shown: the panel sits at the host window's corner, the screen's.
    void clickAt(unsigned which, int x, int y) {
        const int width = widgetSize().first;
        pointerTo(x * width / kWidth, y * width / kWidth);
        button(which, true);
        button(which, false);
    }
    // A right click on the background, then a left click on a row of the
    // menu it opens: 76 x 70 (layout) pixels, rows of 14 from 'Follow host'
    // to 300 %, whose corner is the click's rounded down to even pixels,
    // moved to stay on the panel.
    void chooseFromTheMenu(int row, int x = 151, int y = 121) {
        clickAt(3, x, y);
        const int left = std::min(x, kWidth - 76) & ~1, top = std::min(y, kHeight - 70) & ~1;
        clickAt(1, left + 38, top + 14 * row + 7);
    }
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
    LV2_URID_Map mapFeature{};
    std::vector<std::string> uris;
    Window hostWindow = 0;  // the window the UI was given
    std::pair<int, int> resized{0, 0};
    std::vector<std::pair<int, int>> resizes;  // every ui:resize, in order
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

// The host's ui:scaleFactor at instantiate: the window opens at the
// smallest of 100, 150, 200 and 300 % at or above it, the host's window is
// asked for that size once, and the size holds at the ticks that follow. A
// factor the UI cannot use, or cannot read, leaves 100 %.
TEST_F(Lv2UiTest, OpensAtTheHostsScaleFactor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        HostOptions options;
        Size size;
    } cases[] = {
        {"no scale factor", {}, {226, 300}},
        {"1", {1.0f}, {226, 300}},
        {"1.25", {1.25f}, {339, 450}},
        {"1.5", {1.5f}, {339, 450}},
        {"2", {2.0f}, {452, 600}},
        {"3", {3.0f}, {678, 900}},
        {"4, beyond the largest", {4.0f}, {678, 900}},
        {"0", {0.0f}, {226, 300}},
        {"-2", {-2.0f}, {226, 300}},
        {"NaN", {nan}, {226, 300}},
        {"2 as an Int", {2.0f, "http://lv2plug.in/ns/ext/atom#Int"}, {226, 300}},
        {"2 without a URID map", {2.0f, "http://lv2plug.in/ns/ext/atom#Float", false}, {226, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resizes.clear();
        XResizeWindow(display, parent, kWidth, kHeight);
        ui = instantiateWith(parent, c.options);
        ASSERT_NE(ui, nullptr);
        EXPECT_EQ(widgetSize(), c.size) << "the widget the host gets";
        EXPECT_EQ(resizes, std::vector<Size>{c.size});
        idleFor(60);  // a tick or two
        EXPECT_EQ(widgetSize(), c.size);
        EXPECT_EQ(resizes.size(), 1u) << "nothing more to ask";
        descriptor->cleanup(ui);
        ui = nullptr;
    }
}

// A host may give a new factor later through the UI's options interface:
// the window takes the size at its next tick and asks the host for it. The
// host may read the factor back; anything the UI does not take is answered
// as the options extension says and changes nothing.
TEST_F(Lv2UiTest, OptionsInterfaceTakesALaterScaleFactor) {
    const auto* options = static_cast<const LV2_Options_Interface*>(descriptor->extension_data(LV2_OPTIONS__interface));
    ASSERT_NE(options, nullptr);
    ui = instantiateWith(parent, {1.0f});
    ASSERT_NE(ui, nullptr);
    const float two = 2.0f, three = 3.0f, nan = std::numeric_limits<float>::quiet_NaN(), zero = 0.0f;
    const std::int32_t wholeThree = 3;
    EXPECT_EQ(setScaleFactor(&two), std::uint32_t(LV2_OPTIONS_SUCCESS));
    EXPECT_TRUE(idleUntilSized({452, 600}));
    LV2_Options_Option asked[] = {{LV2_OPTIONS_INSTANCE, 0, urid(LV2_UI__scaleFactor), 0, 0, nullptr},
                                  {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    EXPECT_EQ(options->get(ui, asked), std::uint32_t(LV2_OPTIONS_SUCCESS));
    EXPECT_EQ(asked[0].type, urid("http://lv2plug.in/ns/ext/atom#Float"));
    ASSERT_EQ(asked[0].size, sizeof(float));
    EXPECT_EQ(*static_cast<const float*>(asked[0].value), 2.0f);

    const struct {
        const char* what;
        std::uint32_t answer;
        std::function<std::uint32_t()> set;
    } refused[] = {
        {"NaN", LV2_OPTIONS_ERR_BAD_VALUE, [&] { return setScaleFactor(&nan); }},
        {"0", LV2_OPTIONS_ERR_BAD_VALUE, [&] { return setScaleFactor(&zero); }},
        {"an Int", LV2_OPTIONS_ERR_BAD_VALUE,
         [&] { return setScaleFactor(&wholeThree, "http://lv2plug.in/ns/ext/atom#Int"); }},
        {"for a port", LV2_OPTIONS_ERR_BAD_SUBJECT,
         [&] { return setScaleFactor(&three, "http://lv2plug.in/ns/ext/atom#Float", LV2_OPTIONS_PORT); }},
        {"another option", LV2_OPTIONS_ERR_BAD_KEY,
         [&] { return setScaleFactor(&three, "http://lv2plug.in/ns/ext/atom#Float", LV2_OPTIONS_INSTANCE,
                                     LV2_UI__updateRate); }},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.set(), r.answer);
    }
    idleFor(60);
    EXPECT_EQ(widgetSize(), Size(452, 600)) << "nothing refused changed the size";
    EXPECT_EQ(resizes.back(), Size(452, 600));

    // A UI whose host gave no map cannot tell which option is which.
    descriptor->cleanup(ui);
    ui = instantiateWith(parent, {2.0f, "http://lv2plug.in/ns/ext/atom#Float", false});
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(setScaleFactor(&two), std::uint32_t(LV2_OPTIONS_ERR_BAD_KEY));
    EXPECT_EQ(options->get(ui, asked), std::uint32_t(LV2_OPTIONS_ERR_BAD_KEY));
}

// A right click on the background and a left click on a menu row: the
// window takes the chosen size and the host's ui:resize hears of it; the
// user's choice wins over the host's factor until 'Follow host'. It is the
// UI instance's: the next instance follows the host again.
TEST_F(Lv2UiTest, MenuChoiceResizesTheWindowAndReachesTheHost) {
    ui = instantiateWith(parent, {2.0f});
    ASSERT_NE(ui, nullptr);
    sendPorts(programValues(0));
    idleFor(60);
    ASSERT_EQ(widgetSize(), Size(452, 600));

    const float oneAndAHalf = 1.5f;
    const struct {
        const char* what;
        int row, x, y;  // the menu row, chosen after a right click at (x, y) of the layout
        std::function<void()> host;  // what the host does afterwards
        Size size;
    } steps[] = {
        {"100 %", 1, 151, 121, {}, {226, 300}},
        {"300 %, from the panel's corner", 4, 221, 295, {}, {678, 900}},
        {"the host's factor meanwhile", -1, 0, 0, [&] { setScaleFactor(&oneAndAHalf); }, {678, 900}},
        {"'Follow host'", 0, 10, 10, {}, {339, 450}},
        {"200 %", 3, 151, 121, {}, {452, 600}},
    };
    std::vector<Size> asked = resizes;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.row >= 0) chooseFromTheMenu(step.row, step.x, step.y);
        if (step.host) step.host();
        EXPECT_TRUE(idleUntilSized(step.size)) << "the window and the host's";
        if (asked.back() != step.size) asked.push_back(step.size);
        idleFor(60);
        EXPECT_EQ(resizes, asked) << "each new size once";
    }
    EXPECT_TRUE(writes.empty()) << "no parameter changed";
    EXPECT_TRUE(touches.empty());

    descriptor->cleanup(ui);
    resizes.clear();
    ui = instantiateWith(parent, {1.5f});
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(widgetSize(), Size(339, 450)) << "a new instance follows the host";
    EXPECT_EQ(resizes, std::vector<Size>{Size(339, 450)});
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
