// The editor of the built DLL in a real Win32 window, as a host opens it:
// its pixels, its mouse handling and what it leaves behind; and the panel
// itself in a real window at each of its sizes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "editor/control_layout.h"
#include "editor/dynamics_editor.h"
#include "editor/window_systems/module_instance.h"
#include "expected_panel.h"
#include "module_under_test.h"
#include "panel_controller.h"
#include "panel_sizes.h"
#include "recording_host.h"

namespace {

constexpr int kWidth = 226, kHeight = 300;

LRESULT CALLBACK parentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The host's frame: one top-level window for the whole run. It is never
// closed: under Wine on a display without a window manager, hiding a
// top-level window waits two seconds for the state no manager sets.
HWND hostFrame() {
    static const HWND frame = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = parentProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "DVQTestHost";
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassA(&windowClass);
        // Room for the panel at 300 %.
        HWND window = CreateWindowExA(WS_EX_TOPMOST, "DVQTestHost", "test host",
                                      WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 3 * kWidth, 3 * kHeight, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        return window;
    }();
    return frame;
}

// A host's own window, in its frame's corner, to put the editor in.
HWND createParentWindow(int width = kWidth, int height = kHeight) {
    HWND parent = CreateWindowExA(0, "DVQTestHost", "host window", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                  width, height, hostFrame(), nullptr, GetModuleHandleA(nullptr), nullptr);
    UpdateWindow(parent);
    return parent;
}

// Runs the message loop for a while, as a host's user-interface thread does.
void pumpMessages(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(2);
    }
}

// Pumps until the condition holds or the time is up; a busy machine may be slow.
template <typename Condition>
bool pumpUntil(Condition condition, DWORD milliseconds = 3000) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > milliseconds) return false;
        pumpMessages(10);
    }
    return true;
}

// The window's pixels as RGB rows, read back through a 24-bit DIB.
std::vector<unsigned char> windowPixels(HWND window, int width = kWidth, int height = kHeight) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDC = GetDC(window);
    HDC memoryDC = CreateCompatibleDC(windowDC);
    HBITMAP dib = CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memoryDC, dib);
    BitBlt(memoryDC, 0, 0, width, height, windowDC, 0, 0, SRCCOPY);
    GdiFlush();
    const int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = static_cast<unsigned char*>(bits) + y * stride + x * 3;
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
    SelectObject(memoryDC, previous);
    DeleteObject(dib);
    DeleteDC(memoryDC);
    ReleaseDC(window, windowDC);
    return rgb;
}


LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

class Win32EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = createParentWindow();
        effect = moduleUnderTest().createInstance(RecordingHost::callback());
        ASSERT_NE(effect, nullptr);
        host.clear();
    }
    void TearDown() override {
        if (effect) dispatch(effect, effClose);
        DestroyWindow(parent);
        pumpMessages(20);
    }
    HWND openEditor() {
        ERect* rect = nullptr;
        EXPECT_EQ(dispatch(effect, effEditGetRect, 0, 0, &rect), 1);
        EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0, parent), 1);
        return FindWindowExA(parent, nullptr, "DVQclass", nullptr);
    }
    static bool classRegistered() {
        WNDCLASSA windowClass;
        return GetClassInfoA(GetModuleHandleA("Gmk-5804-DVQ.dll"), "DVQclass", &windowClass) != 0;
    }

    RecordingHost host;
    HWND parent = nullptr;
    AEffect* effect = nullptr;
};

TEST_F(Win32EditorTest, PanelPixelsMatchTheInMemoryRendering) {
    HWND editor = openEditor();
    ASSERT_NE(editor, nullptr);
    RECT client;
    GetClientRect(editor, &client);
    EXPECT_EQ(client.right, kWidth);
    EXPECT_EQ(client.bottom, kHeight);
    const std::vector<unsigned char> expected = expectedPanelPixels(kWidth, kHeight);
    ASSERT_EQ(expected.size(), std::size_t(kWidth * kHeight * 3)) << "DVQ_EXPECTED_PANEL names the reference";
    std::vector<unsigned char> actual;
    std::size_t differing = 0;
    pumpUntil([&] {  // the plug-in's own 30 ms timer draws
        actual = windowPixels(editor);
        differing = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) differing += actual[i] != expected[i];
        return differing == 0;
    });
    if (differing) {
        if (FILE* file = std::fopen("win32-panel.ppm", "wb")) {
            std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
            std::fwrite(actual.data(), 1, actual.size(), file);
            std::fclose(file);
        }
    }
    EXPECT_EQ(differing, 0u) << "bytes differ; the window was written to win32-panel.ppm";
    dispatch(effect, effEditClose);
}

TEST_F(Win32EditorTest, DragAndClickReachTheEffectAndTheHost) {
    HWND editor = openEditor();
    ASSERT_NE(editor, nullptr);
    pumpMessages(100);

    // Drag "Reduction" up by 40 pixels.
    PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, at(113, 66));
    pumpMessages(100);
    PostMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON, at(113, 26));
    pumpUntil([&] { return std::fabs(effect->getParameter(effect, 0) - 0.1f) < 1e-6f; });
    PostMessageA(editor, WM_LBUTTONUP, 0, at(113, 26));
    pumpMessages(60);
    EXPECT_NEAR(effect->getParameter(effect, 0), 0.1f, 1e-6f);
    std::vector<HostCall> automations = host.callsOf(audioMasterAutomate);
    ASSERT_FALSE(automations.empty());
    EXPECT_EQ(automations.back().index, 0);
    EXPECT_EQ(automations.back().opt, effect->getParameter(effect, 0));

    // Click "Boost".
    host.clear();
    PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, at(190, 250));
    PostMessageA(editor, WM_LBUTTONUP, 0, at(190, 250));
    pumpUntil([&] { return effect->getParameter(effect, 3) == 1.0f; });
    pumpMessages(30);
    EXPECT_EQ(effect->getParameter(effect, 3), 1.0f);
    automations = host.callsOf(audioMasterAutomate);
    ASSERT_EQ(automations.size(), 1u);
    EXPECT_EQ(automations[0].index, 3);
    EXPECT_EQ(automations[0].opt, 1.0f);
    dispatch(effect, effEditClose);
}

TEST_F(Win32EditorTest, OpenAndCloseLeaveNothingBehind) {
    const DWORD gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    for (int cycle = 0; cycle < 60; ++cycle) {
        ASSERT_NE(openEditor(), nullptr) << "cycle " << cycle;
        EXPECT_TRUE(classRegistered());
        pumpMessages(cycle % 10 == 0 ? 40 : 0);
        dispatch(effect, effEditClose);
        dispatch(effect, effEditClose);  // a second close does nothing
        EXPECT_EQ(FindWindowExA(parent, nullptr, "DVQclass", nullptr), nullptr);
        EXPECT_FALSE(classRegistered());
    }
    // A second instance's editor keeps the class while the first closes.
    AEffect* second = moduleUnderTest().createInstance(RecordingHost::callback());
    ASSERT_NE(openEditor(), nullptr);
    EXPECT_EQ(dispatch(second, effEditOpen, 0, 0, parent), 1);
    dispatch(effect, effEditClose);
    EXPECT_TRUE(classRegistered());
    pumpMessages(60);
    dispatch(second, effClose);  // closes its editor first
    EXPECT_FALSE(classRegistered());
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiObjects);
}

// A host that closes the editor from inside its automation handler, which
// here runs inside the editor's window procedure.
AEffect* closingTarget = nullptr;
int closesAsked = 0;
VstIntPtr VSTCALLBACK closingHost(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return kVstVersion;
    if (opcode == audioMasterAutomate && effect == closingTarget) {
        ++closesAsked;
        dispatch(effect, effEditClose);
    }
    return 0;
}

TEST_F(Win32EditorTest, CloseFromInsideTheWindowProceduresReportWaitsForItToReturn) {
    dispatch(effect, effClose);
    effect = moduleUnderTest().createInstance(closingHost);
    ASSERT_NE(effect, nullptr);
    HWND editor = openEditor();
    ASSERT_NE(editor, nullptr);
    closingTarget = effect;
    SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, at(190, 250));  // "Boost"
    closingTarget = nullptr;
    EXPECT_EQ(closesAsked, 1);
    EXPECT_FALSE(IsWindow(editor)) << "closed once the window procedure was done";
    pumpMessages(60);
    EXPECT_NE(openEditor(), nullptr) << "and it opens again";
    dispatch(effect, effEditClose);
}

// The panel itself in a real window at each of its sizes, driven as a
// format's adapter drives it: the host's factor before the window opens, the
// user's choice in the size menu, and a host that resizes its window when
// the panel asks. It is built into this program with the bitmaps as its
// resources, holds the module's default values, and its pixels are those
// the native build's dvq-snapshot drew for them at each size.
class Win32PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        dvq::moduleInstance = GetModuleHandleA(nullptr);
        AEffect* defaults = moduleUnderTest().createInstance(RecordingHost::callback());
        ASSERT_NE(defaults, nullptr);
        for (int i = 0; i < 8; ++i) controller.values[i] = defaults->getParameter(defaults, i);
        dispatch(defaults, effClose);
        controller.onSizeRequest = [this](int width, int height) {
            return SetWindowPos(parent, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
        };
    }
    void TearDown() override {
        panel.close();
        if (parent) DestroyWindow(parent);
        pumpMessages(20);
    }

    // The panel at a host's factor, in a host's window of that size; its own
    // window, or null.
    HWND openAt(const PanelSize& size) {
        parent = createParentWindow(size.px(kWidth), size.px(kHeight));
        panel.setHostScale(size.factor);
        if (!panel.open(parent)) return nullptr;
        return static_cast<HWND>(panel.nativeWindow());
    }
    // The native build's rendering of the panel at a size (see expected_panel.h).
    static std::vector<unsigned char> expected(const PanelSize& size, std::string variant = "") {
        if (size.percent != 100 || !variant.empty())
            variant += (variant.empty() ? "" : "-") + std::to_string(size.percent);
        return expectedPanelPixels(size.px(kWidth), size.px(kHeight), variant);
    }
    // Pumps messages until the window shows the picture; gives the bytes
    // that differ when it stops, and keeps the window's pixels in a file then.
    std::size_t differingOnceDrawn(HWND window, const PanelSize& size, const std::vector<unsigned char>& picture) {
        const int width = size.px(kWidth), height = size.px(kHeight);
        std::vector<unsigned char> actual;
        std::size_t differing = 0;
        pumpUntil([&] {
            actual = windowPixels(window, width, height);
            differing = 0;
            for (std::size_t i = 0; i < actual.size(); ++i) differing += i >= picture.size() || actual[i] != picture[i];
            return differing == 0;
        });
        if (differing) {
            const std::string name = "win32-panel-" + std::to_string(size.percent) + ".ppm";
            if (FILE* file = std::fopen(name.c_str(), "wb")) {
                std::fprintf(file, "P6\n%d %d\n255\n", width, height);
                std::fwrite(actual.data(), 1, actual.size(), file);
                std::fclose(file);
            }
        }
        return differing;
    }
    static std::pair<int, int> clientSize(HWND window) {
        RECT client{};
        GetClientRect(window, &client);
        return {client.right, client.bottom};
    }
    bool framesDrawn(int count) {
        const int from = controller.frames;
        return pumpUntil([&] { return controller.frames >= from + count; });
    }
    static void click(HWND window, int x, int y, bool right = false) {
        PostMessageA(window, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, at(x, y));
        PostMessageA(window, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at(x, y));
    }

    RecordingHost host;  // for the module instance that gives the default values
    HWND parent = nullptr;
    PanelController controller;
    dvq::DynamicsEditor panel{controller};
};

class Win32PanelSizeTest : public Win32PanelTest, public ::testing::WithParamInterface<PanelSize> {};

TEST_P(Win32PanelSizeTest, PixelsAreTheInMemoryPanelsAndTheLogoShowsTheSplashScreen) {
    const PanelSize size = GetParam();
    const HWND window = openAt(size);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(clientSize(window), std::make_pair(size.px(kWidth), size.px(kHeight)));
    const std::vector<unsigned char> panelPicture = expected(size), splash = expected(size, "splash");
    ASSERT_FALSE(panelPicture.empty()) << "DVQ_EXPECTED_PANEL names the renderings";
    ASSERT_FALSE(splash.empty());
    EXPECT_EQ(differingOnceDrawn(window, size, panelPicture), 0u) << "bytes differ; the window went to a file";

    // Beside the logo nothing opens: a splash screen opened there would be
    // dismissed by the press that follows, on the logo's closed corner.
    const struct {
        int x, y;
    } beside[] = {{size.px(dvq::kSplashLeft) - 1, size.px(dvq::kSplashTop)},
                  {size.px(dvq::kSplashRight), size.px(dvq::kSplashBottom) + 1}};
    for (const auto& point : beside) {
        SCOPED_TRACE(::testing::Message() << "beside the logo at " << point.x << "," << point.y);
        click(window, point.x, point.y);
        click(window, size.px(dvq::kSplashRight), size.px(dvq::kSplashBottom));
        EXPECT_EQ(differingOnceDrawn(window, size, splash), 0u) << "the splash screen shows";
        click(window, size.px(dvq::kSplashLeft), size.px(dvq::kSplashTop));
        EXPECT_EQ(differingOnceDrawn(window, size, panelPicture), 0u) << "until the next press";
    }
}

TEST_P(Win32PanelSizeTest, AKnobsRangeAndASwitchsEdgesFollowTheSize) {
    const PanelSize size = GetParam();
    const HWND window = openAt(size);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(differingOnceDrawn(window, size, expected(size)), 0u) << "the panel is up";

    // From the knob's corner down: 100 pixels of the 100 % panel take a
    // quarter of the range and 400 all of it, at every size.
    controller.values[0] = 1.0f;
    const dvq::KnobLayout& knob = dvq::KnobLayouts[0];
    const int left = size.px(knob.x), top = size.px(knob.y);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at(left, top));
    ASSERT_TRUE(pumpUntil([&] { return controller.begins == 1; })) << "a press on the knob's corner drags it";
    const struct {
        int down;
        float value;
    } steps[] = {{4, 0.99f}, {100, 0.75f}, {200, 0.5f}, {396, 0.01f}};
    for (const auto& step : steps) {
        PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, at(left, top + size.px(step.down)));
        EXPECT_TRUE(pumpUntil([&] { return std::fabs(controller.values[0] - step.value) < 1e-4f; }))
            << step.down << " down: " << controller.values[0];
    }
    PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, at(left, top + size.px(404)));
    EXPECT_TRUE(pumpUntil([&] { return controller.values[0] == 0.0f; })) << "the end of the range";
    PostMessageA(window, WM_LBUTTONUP, 0, at(left, top + size.px(404)));
    EXPECT_TRUE(pumpUntil([&] { return controller.ends == 1; }));

    // Boost toggles on its closed corner, not a pixel beyond it; the clicks
    // beyond come first, so the toggle shows they changed nothing.
    const dvq::SwitchLayout& boost = dvq::SwitchLayouts[1];
    const int right = size.px(boost.x) + size.px(boost.width), bottom = size.px(boost.y) + size.px(boost.height);
    controller.values[3] = 0.0f;
    click(window, right + 1, bottom);
    click(window, right, bottom + 1);
    click(window, right, bottom);
    EXPECT_TRUE(pumpUntil([&] { return controller.values[3] == 1.0f; }));
    EXPECT_TRUE(framesDrawn(2));
    EXPECT_EQ(controller.begins, 2) << "one drag and one switch click";
    EXPECT_EQ(controller.values[3], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Win32PanelSizeTest, ::testing::ValuesIn(kPanelSizes), panelSizeName);

// A choice in the size menu resizes the open window at its next tick, and
// the host, asked at once on its own thread, resizes its window. The user's
// choice wins over the host's factor until the user follows the host.
TEST_F(Win32PanelTest, AChoiceInTheSizeMenuResizesTheOpenWindow) {
    const PanelSize& at100 = kPanelSizes[0];
    const PanelSize& at150 = kPanelSizes[1];
    const PanelSize& at200 = kPanelSizes[2];
    const HWND window = openAt(at100);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(differingOnceDrawn(window, at100, expected(at100)), 0u) << "the panel is up";

    click(window, 30, 110, true);  // the background
    const std::vector<unsigned char> menu = expectedPanelPixels(kWidth, kHeight, "menu");
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(differingOnceDrawn(window, at100, menu), 0u) << "the menu shows";
    click(window, 40, 110 + 3 * dvq::kMenuRowHeight + 7);  // its rows: follow the host, 100, 150, 200, 300 %
    ASSERT_TRUE(pumpUntil([&] { return controller.choices() == std::vector<int>{200}; }));
    EXPECT_TRUE(pumpUntil([&] {
        return clientSize(window) == std::make_pair(452, 600) && clientSize(parent) == std::make_pair(452, 600);
    })) << "the panel's window and the host's";
    EXPECT_EQ(controller.sizeRequests(), (std::vector<std::pair<int, int>>{{452, 600}}));
    EXPECT_EQ(differingOnceDrawn(window, at200, expected(at200)), 0u) << "the panel at 200 %";

    panel.setHostScale(1.5);
    EXPECT_TRUE(framesDrawn(3));
    EXPECT_EQ(clientSize(window), std::make_pair(452, 600)) << "the user's choice wins";

    click(window, at200.px(30), at200.px(110), true);
    click(window, at200.px(40), at200.px(110 + 7));  // follow the host
    ASSERT_TRUE(pumpUntil([&] { return controller.choices() == std::vector<int>{200, 0}; }));
    EXPECT_TRUE(pumpUntil([&] { return clientSize(window) == std::make_pair(339, 450); }));
    EXPECT_EQ(differingOnceDrawn(window, at150, expected(at150)), 0u) << "the panel at 150 %";
    EXPECT_EQ(controller.sizeRequests().back(), std::make_pair(339, 450));
}

using Size = std::pair<int, int>;

Size clientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

Size rectOf(AEffect* effect) {
    ERect* rect = nullptr;
    if (dispatch(effect, effEditGetRect, 0, 0, &rect) != 1 || !rect) return {0, 0};
    return {rect->right - rect->left, rect->bottom - rect->top};
}

std::vector<Size> sizeRequests(const RecordingHost& host) {
    std::vector<Size> sizes;
    for (const HostCall& call : host.callsOf(audioMasterSizeWindow)) sizes.emplace_back(call.index, call.value);
    return sizes;
}

// A right click on the panel's background at a point of its 100 % layout,
// then a left click on a row of the menu it opens (76 x 70 layout pixels,
// rows of 14 from 'Follow host' to 300 %, its corner the click's rounded
// down to even pixels), as the window's messages bring them, at the size
// the panel is shown.
void chooseFromTheMenu(HWND editor, int row, int x = 151, int y = 121) {
    const int width = clientSize(editor).first;
    auto at100 = [&](int px, int py) { return at(px * width / kWidth, py * width / kWidth); };
    PostMessageA(editor, WM_RBUTTONDOWN, MK_RBUTTON, at100(x, y));
    PostMessageA(editor, WM_RBUTTONUP, 0, at100(x, y));
    const int left = std::min(x, kWidth - 76) & ~1, top = std::min(y, kHeight - 70) & ~1;
    PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, at100(left + 38, top + 14 * row + 7));
    PostMessageA(editor, WM_LBUTTONUP, 0, at100(left + 38, top + 14 * row + 7));
}

// The tick of the editor's timer (its identifier is 1), now.
void nextTick(HWND editor) { SendMessageA(editor, WM_TIMER, 1, 0); }

// A choice from the panel's size menu takes effect at the window's next
// tick, and a host that says it can size its window is asked to, from the
// window procedure on its own thread; one that does not is asked nothing.
TEST_F(Win32EditorTest, MenuChoiceResizesTheWindowAndAsksAHostThatCanSizeIt) {
    const struct {
        const char* what;
        bool listed;
        VstIntPtr answer;
    } hosts[] = {{"can size its window", true, 1}, {"cannot", true, -1}, {"does not say", false, 0}};
    for (const auto& kind : hosts) {
        SCOPED_TRACE(std::string("a host that ") + kind.what);
        dispatch(effect, effClose);  // a new instance: nothing chosen yet
        effect = moduleUnderTest().createInstance(RecordingHost::callback());
        ASSERT_NE(effect, nullptr);
        host.canDoAnswers.clear();
        if (kind.listed) host.canDoAnswers["sizeWindow"] = kind.answer;
        HWND editor = openEditor();
        ASSERT_NE(editor, nullptr);
        host.clear();
        EXPECT_EQ(clientSize(editor), Size(226, 300));
        const bool sizes = kind.answer == 1;

        chooseFromTheMenu(editor, 3);  // 200 %
        EXPECT_TRUE(pumpUntil([&] { return clientSize(editor) == Size(452, 600); }));
        const std::vector<Size> larger{{452, 600}};
        EXPECT_EQ(sizeRequests(host), sizes ? larger : std::vector<Size>{});
        EXPECT_EQ(rectOf(effect), Size(452, 600));
        chooseFromTheMenu(editor, 0, 10, 10);  // follow the host: 100 % here
        EXPECT_TRUE(pumpUntil([&] { return clientSize(editor) == Size(226, 300); }));
        const std::vector<Size> both{{452, 600}, {226, 300}};
        EXPECT_EQ(sizeRequests(host), sizes ? both : std::vector<Size>{});
        int asked = 0;
        for (const HostCall& call : host.callsOf(audioMasterCanDo)) asked += call.text == "sizeWindow";
        EXPECT_EQ(asked, 2) << "asked at each new size";
        dispatch(effect, effEditClose);
    }
}

// A DPI-aware host (as the platform's own functions make a process, looked
// up so that the program starts where they are missing) on the desktop at
// 192 dpi of the test windows_*_editor_follows_the_desktop_scale, whose
// Wine prefix has LogPixels at 192.
class Win32DesktopScaleTest : public Win32EditorTest {
protected:
    static void SetUpTestSuite() {
        HMODULE user32 = GetModuleHandleA("user32.dll");
        using SetContext = BOOL(WINAPI*)(HANDLE);
        using SetAware = BOOL(WINAPI*)();
        const auto setContext = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
        // Per monitor (version 2, else 1), else the whole system's density.
        if (setContext && (setContext(reinterpret_cast<HANDLE>(-4)) || setContext(reinterpret_cast<HANDLE>(-3)))) {
            awareness = "per monitor";
            return;
        }
        const auto setAware =
            reinterpret_cast<SetAware>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
        if (setAware && setAware()) awareness = "system";
    }
    void SetUp() override {
        Win32EditorTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(awareness, nullptr) << "the process could not become DPI-aware";
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        ASSERT_EQ(dpi, 192) << "run in a prefix whose desktop is at 192 dpi (" << awareness << " aware)";
        host.canDoAnswers["sizeWindow"] = 1;
    }
    static inline const char* awareness = nullptr;
};

TEST_F(Win32DesktopScaleTest, RectOpenAndMenuChoiceFollowTheDesktop) {
    ASSERT_EQ(rectOf(effect), Size(452, 600)) << "before the editor opens";
    SetWindowPos(parent, nullptr, 0, 0, 452, 600, SWP_NOMOVE | SWP_NOZORDER);  // as hosts do
    HWND editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(clientSize(editor), Size(452, 600));
    EXPECT_EQ(rectOf(effect), Size(452, 600));
    host.clear();

    // The window is told its screen's density changed: the backend reads it
    // again, and finds the desktop's (Wine keeps one density for a process's
    // life): the size stays, and the host is asked nothing.
    for (UINT message : {UINT(WM_DPICHANGED_AFTERPARENT), UINT(WM_DPICHANGED)}) {
        SendMessageA(editor, message, MAKEWPARAM(192, 192), 0);
        nextTick(editor);
        EXPECT_EQ(clientSize(editor), Size(452, 600)) << "message " << message;
    }
    EXPECT_TRUE(sizeRequests(host).empty());

    chooseFromTheMenu(editor, 1);  // 100 %
    EXPECT_TRUE(pumpUntil([&] { return clientSize(editor) == Size(226, 300); }));
    EXPECT_EQ(sizeRequests(host), std::vector<Size>{Size(226, 300)});
    // The user's choice wins over the desktop's.
    SendMessageA(editor, WM_DPICHANGED_AFTERPARENT, 0, 0);
    nextTick(editor);
    EXPECT_EQ(clientSize(editor), Size(226, 300));
    dispatch(effect, effEditClose);
    EXPECT_EQ(rectOf(effect), Size(226, 300)) << "the choice lasts as long as the instance";

    editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(clientSize(editor), Size(226, 300));
    chooseFromTheMenu(editor, 0, 10, 10);  // follow the host: the desktop's density
    EXPECT_TRUE(pumpUntil([&] { return clientSize(editor) == Size(452, 600); }));
    const std::vector<Size> both{{226, 300}, {452, 600}};
    EXPECT_EQ(sizeRequests(host), both);
    dispatch(effect, effEditClose);
}

}  // namespace
