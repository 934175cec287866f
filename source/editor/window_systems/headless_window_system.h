// A whole window system in memory, for tests and tools: a window is a pixel
// surface that receives the editor's copies, the caller delivers timer ticks
// and mouse messages, every call is recorded, and operations can be made to
// fail as a real window system may.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/window_systems/memory_graphics.h"

namespace dvq {

class HeadlessWindowSystem : public InMemoryGraphics {
public:
    // Which operations refuse.
    struct Failures {
        bool window = false, surface = false, bitmap = false, timer = false, graphics = false;
    } failures;

    // Whether messages count as arriving on the host's thread, as on Win32;
    // false behaves as a backend with its own event thread.
    bool hostThreadMessages = true;

    // What the desktop's density answers, as a factor of 96 dpi.
    double desktopFactor = 1.0;

    HeadlessWindowSystem();
    ~HeadlessWindowSystem() override;

    void registerWindowClass() override;
    void unregisterWindowClass() override;
    WindowHandle createChildWindow(void* parent, int width, int height) override;
    void destroyWindow(WindowHandle window) override;
    void resizeWindow(WindowHandle window, int width, int height) override;
    double desktopScale(void*) override { return desktopFactor; }
    void attachEditor(WindowHandle window, DynamicsEditor* editor) override;
    bool messagesArriveOnHostThread() const override { return hostThreadMessages; }
    SurfaceHandle windowSurface(WindowHandle window) override;
    void releaseWindowSurface(WindowHandle window, SurfaceHandle surface) override;
    std::uintptr_t setTimer(WindowHandle window, std::uintptr_t id, unsigned milliseconds) override;
    void killTimer(WindowHandle window, std::uintptr_t id) override;
    void showArrowCursor() override;
    void captureMouse(WindowHandle window) override;
    void releaseMouse() override;
    BitmapHandle loadBitmap(int resourceId) override;
    SurfaceHandle createMemorySurface(SurfaceHandle reference) override;
    BitmapHandle createBitmap(SurfaceHandle reference, int width, int height) override;
    void selectBitmap(SurfaceHandle surface, BitmapHandle bitmap) override;
    void deleteSurface(SurfaceHandle surface) override;
    void deleteBitmap(BitmapHandle bitmap) override;
    void blit(SurfaceHandle target, int x, int y, int width, int height, SurfaceHandle source, int sourceX,
              int sourceY, RasterOp op) override;

    // Delivers a message to the window's editor; answers what the window
    // procedure answered, 0 for default handling.
    std::intptr_t send(WindowHandle window, std::uint32_t message, std::uintptr_t wParam = 0,
                       std::intptr_t lParam = 0);
    // One tick of every timer the window has.
    void tick(WindowHandle window);
    static std::intptr_t mousePosition(int x, int y);

    // What the window shows.
    const Pixels& screen(WindowHandle window) const;

    WindowHandle lastWindow() const {
        std::lock_guard<std::mutex> lock(windowsMutex);
        return windows.empty() ? nullptr : windows.back().get();
    }
    int classRegistrations() const { return registrations; }
    bool classRegistered() const { return registered; }
    std::size_t liveWindows() const {
        std::lock_guard<std::mutex> lock(windowsMutex);
        return windows.size();
    }
    bool mouseCaptured() const { return captured; }

    // Every call made, by name, in order, and every rectangle copy, while
    // recording is on; long runs, and use from several threads, turn it off.
    bool recording = true;
    std::vector<std::string> calls;
    struct Blit {
        SurfaceHandle target;
        int x, y, width, height;
        SurfaceHandle source;
        int sourceX, sourceY;
        RasterOp op;
    };
    std::vector<Blit> blits;

private:
    struct Window;
    void note(const char* call) {
        if (recording) calls.push_back(call);
    }
    Window* find(WindowHandle window) const;

    // Editors on several threads make and look up windows at once.
    mutable std::mutex windowsMutex;
    std::vector<std::unique_ptr<Window>> windows;
    bool registered = false;
    int registrations = 0;
    std::atomic<bool> captured{false};
};

}  // namespace dvq
