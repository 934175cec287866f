// The window-system operations the editor needs, and nothing more: one
// child window with a timer, mouse capture and the arrow cursor, bitmaps
// from the module's own resources, memory drawing surfaces and rectangle
// copies. The editor logic calls only these; each platform has a backend.
#pragma once

#include <cstdint>

namespace dvq {

class DynamicsEditor;

using WindowHandle = void*;
using SurfaceHandle = void*;  // a device context: a window's or a memory one
using BitmapHandle = void*;

enum class RasterOp { Copy, And, Or };  // SRCCOPY, SRCAND, SRCPAINT

// The messages the editor's window procedure understands, numbered as Win32
// numbers them.
enum WindowMessage : std::uint32_t {
    kMessagePaint = 0x000F,
    kMessageEraseBackground = 0x0014,
    kMessageTimer = 0x0113,
    kMessageMouseMove = 0x0200,
    kMessageLeftButtonDown = 0x0201,
    kMessageLeftButtonUp = 0x0202,
    kMessageRightButtonDown = 0x0204,
    kMessageRightButtonUp = 0x0205,
    kMessageDpiChanged = 0x02E0,             // a top-level window moved to a screen of another density
    kMessageDpiChangedAfterParent = 0x02E3,  // a child window's, once its parent has handled it
};

// A mouse message's position: signed 16-bit x in the low word, y in the high.
inline std::intptr_t packMousePosition(int x, int y) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                                      static_cast<std::uint16_t>(x));
}
inline int mouseXOf(std::intptr_t position) { return static_cast<std::int16_t>(position & 0xFFFF); }
inline int mouseYOf(std::intptr_t position) { return static_cast<std::int16_t>((position >> 16) & 0xFFFF); }

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The editor's window class; registered while any editor is open.
    virtual void registerWindowClass() = 0;
    virtual void unregisterWindowClass() = 0;

    // A visible child of parent at (0, 0); null when it cannot be made.
    virtual WindowHandle createChildWindow(void* parent, int width, int height) = 0;
    virtual void destroyWindow(WindowHandle window) = 0;
    // Gives the window a new size, its top left corner staying; on the
    // thread that draws into it.
    virtual void resizeWindow(WindowHandle window, int width, int height) = 0;
    // How much larger than 96 dots an inch the desktop draws where a window
    // (the host's, or ours once open) sits: 2 at 192 dpi; 1 where nothing
    // says otherwise.
    virtual double desktopScale(void*) { return 1.0; }
    // Links the window to the editor whose window procedure gets its messages.
    virtual void attachEditor(WindowHandle window, DynamicsEditor* editor) = 0;
    // Whether the window procedure runs on the thread that opened the window,
    // the host's, so that the editor may call the host from it.
    virtual bool messagesArriveOnHostThread() const { return true; }
    // Where the backend would otherwise run windows from a thread of its own
    // (X11), whether the host drives them instead, from its own thread
    // through the editor's idle (as LV2 idle interfaces, CLAP timers and
    // VST 3 run loops do). Only while no editor is open.
    virtual void driveWindowsFromHost(bool) {}
    // Handles the events waiting for the window and its timer's tick when
    // due, on the calling thread; nothing where messages arrive by themselves.
    virtual void pumpEvents(WindowHandle) {}
    // A descriptor that becomes readable when events wait for the window, or -1.
    virtual int eventDescriptor(WindowHandle) const { return -1; }
    // The window as the platform names it (an X11 Window id, an HWND).
    virtual void* nativeWindow(WindowHandle window) const { return window; }
    // False once the window is gone without being destroyed here (the
    // server destroyed it with its parent, say).
    virtual bool windowExists(WindowHandle) const { return true; }

    virtual SurfaceHandle windowSurface(WindowHandle window) = 0;  // null if none
    virtual void releaseWindowSurface(WindowHandle window, SurfaceHandle surface) = 0;

    // Returns the timer's identifier, 0 when it cannot be made.
    virtual std::uintptr_t setTimer(WindowHandle window, std::uintptr_t id, unsigned milliseconds) = 0;
    virtual void killTimer(WindowHandle window, std::uintptr_t id) = 0;

    virtual void showArrowCursor() = 0;
    virtual void captureMouse(WindowHandle window) = 0;
    virtual void releaseMouse() = 0;

    // A bitmap resource of this module by identifier, or null.
    virtual BitmapHandle loadBitmap(int resourceId) = 0;
    virtual SurfaceHandle createMemorySurface(SurfaceHandle reference) = 0;
    virtual BitmapHandle createBitmap(SurfaceHandle reference, int width, int height) = 0;
    virtual void selectBitmap(SurfaceHandle surface, BitmapHandle bitmap) = 0;
    virtual void deleteSurface(SurfaceHandle surface) = 0;
    virtual void deleteBitmap(BitmapHandle bitmap) = 0;

    virtual void blit(SurfaceHandle target, int x, int y, int width, int height, SurfaceHandle source, int sourceX,
                      int sourceY, RasterOp op) = 0;
};

// The backend every editor in the process uses: the platform's own unless a
// test or tool installed another.
WindowSystem& windowSystem();
// Installs a backend (null restores the platform's); only while no editor is open.
void useWindowSystem(WindowSystem* backend);

}  // namespace dvq
