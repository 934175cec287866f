// The Win32 backend: each operation is the USER or GDI call of that name.
#include <windows.h>

#include "editor/window_systems/module_instance.h"
#include "editor/dynamics_editor.h"
#include "editor/window_system.h"

namespace dvq {
namespace {

const char kClassName[] = "DVQclass";

HINSTANCE module() { return static_cast<HINSTANCE>(moduleInstance); }

LRESULT CALLBACK editorWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until the window is linked to its editor, during creation.
    auto* editor = reinterpret_cast<DynamicsEditor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (editor) {
        std::intptr_t result = 0;
        if (editor->handleMessage(message, wParam, lParam, result)) return result;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

DWORD rasterOperation(RasterOp op) {
    switch (op) {
        case RasterOp::And:
            return SRCAND;
        case RasterOp::Or:
            return SRCPAINT;
        default:
            return SRCCOPY;
    }
}

class Win32WindowSystem : public WindowSystem {
public:
    void registerWindowClass() override {
        WNDCLASSA windowClass{};
        windowClass.style = 0;  // no double-click messages
        windowClass.lpfnWndProc = editorWindowProcedure;
        windowClass.hInstance = module();
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = nullptr;  // the editor paints every pixel itself
        windowClass.lpszClassName = kClassName;
        RegisterClassA(&windowClass);
    }
    void unregisterWindowClass() override { UnregisterClassA(kClassName, module()); }

    WindowHandle createChildWindow(void* parent, int width, int height) override {
        return CreateWindowExA(0, kClassName, "Gmk-5804-DVQ", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                               static_cast<HWND>(parent), nullptr, module(), nullptr);
    }
    void destroyWindow(WindowHandle window) override { DestroyWindow(static_cast<HWND>(window)); }
    void resizeWindow(WindowHandle window, int width, int height) override {
        SetWindowPos(static_cast<HWND>(window), nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
    // The window's own density where Windows has it per monitor (10 and
    // later; looked up, so that older systems still load the module), else
    // the screen's. A host that is not DPI-aware is told 96 by Windows.
    double desktopScale(void* window) override {
        using DpiForWindow = UINT(WINAPI*)(HWND);
        static const auto dpiForWindow = reinterpret_cast<DpiForWindow>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
        UINT dpi = window && dpiForWindow ? dpiForWindow(static_cast<HWND>(window)) : 0;
        if (dpi == 0) {
            HDC screen = GetDC(nullptr);
            dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
            ReleaseDC(nullptr, screen);
        }
        return dpi > 0 ? dpi / 96.0 : 1.0;
    }
    // A pointer-wide slot, so the link also holds on 64-bit Windows.
    void attachEditor(WindowHandle window, DynamicsEditor* editor) override {
        SetWindowLongPtrA(static_cast<HWND>(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
    }

    SurfaceHandle windowSurface(WindowHandle window) override { return GetDC(static_cast<HWND>(window)); }
    void releaseWindowSurface(WindowHandle window, SurfaceHandle surface) override {
        ReleaseDC(static_cast<HWND>(window), static_cast<HDC>(surface));
    }

    std::uintptr_t setTimer(WindowHandle window, std::uintptr_t id, unsigned milliseconds) override {
        return SetTimer(static_cast<HWND>(window), id, milliseconds, nullptr);
    }
    void killTimer(WindowHandle window, std::uintptr_t id) override { KillTimer(static_cast<HWND>(window), id); }

    void showArrowCursor() override { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }
    void captureMouse(WindowHandle window) override { SetCapture(static_cast<HWND>(window)); }
    void releaseMouse() override { ReleaseCapture(); }

    BitmapHandle loadBitmap(int resourceId) override {
        return LoadImageA(module(), MAKEINTRESOURCEA(resourceId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    }
    SurfaceHandle createMemorySurface(SurfaceHandle reference) override {
        return CreateCompatibleDC(static_cast<HDC>(reference));
    }
    BitmapHandle createBitmap(SurfaceHandle reference, int width, int height) override {
        return CreateCompatibleBitmap(static_cast<HDC>(reference), width, height);
    }
    void selectBitmap(SurfaceHandle surface, BitmapHandle bitmap) override {
        SelectObject(static_cast<HDC>(surface), static_cast<HGDIOBJ>(bitmap));
    }
    void deleteSurface(SurfaceHandle surface) override { DeleteDC(static_cast<HDC>(surface)); }
    void deleteBitmap(BitmapHandle bitmap) override { DeleteObject(static_cast<HGDIOBJ>(bitmap)); }

    void blit(SurfaceHandle target, int x, int y, int width, int height, SurfaceHandle source, int sourceX,
              int sourceY, RasterOp op) override {
        BitBlt(static_cast<HDC>(target), x, y, width, height, static_cast<HDC>(source), sourceX, sourceY,
               rasterOperation(op));
    }
};

}  // namespace

WindowSystem& platformWindowSystem() {
    static Win32WindowSystem backend;
    return backend;
}

}  // namespace dvq
