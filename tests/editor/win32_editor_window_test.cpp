// The editor of the built DLL in a real Win32 window, as a host opens it:
// its pixels, its mouse handling and what it leaves behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "expected_panel.h"
#include "module_under_test.h"
#include "recording_host.h"

namespace {

constexpr int kWidth = 226, kHeight = 300;

LRESULT CALLBACK parentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// A host's own top-level window, to put the editor in.
HWND createParentWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = parentProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "DVQTestHost";
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassA(&windowClass);
        registered = true;
    }
    HWND parent = CreateWindowExA(WS_EX_TOPMOST, "DVQTestHost", "test host", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                  kHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(parent, SW_SHOW);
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
std::vector<unsigned char> windowPixels(HWND window) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDC = GetDC(window);
    HDC memoryDC = CreateCompatibleDC(windowDC);
    HBITMAP dib = CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memoryDC, dib);
    BitBlt(memoryDC, 0, 0, kWidth, kHeight, windowDC, 0, 0, SRCCOPY);
    GdiFlush();
    const int stride = (kWidth * 3 + 3) & ~3;
    std::vector<unsigned char> rgb;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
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

}  // namespace
