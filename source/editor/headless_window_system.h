// A window system in memory: bitmaps are 24-bit pixel arrays, the three
// raster operations are exact byte-wise copy, AND and OR, and a window is a
// pixel surface that receives the editor's copies. The caller delivers timer
// ticks and mouse messages. Operations can be made to fail, to exercise the
// editor's handling of a window system that refuses.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "editor/window_system.h"

namespace dvq {

class HeadlessWindowSystem : public WindowSystem {
public:
    struct Pixels {
        int width = 0, height = 0;
        std::vector<std::uint8_t> bgr;  // 3 bytes a pixel, top row first
        const std::uint8_t* at(int x, int y) const { return &bgr[(std::size_t(y) * width + x) * 3]; }
        bool operator==(const Pixels& other) const {
            return width == other.width && height == other.height && bgr == other.bgr;
        }
    };

    // Which operations refuse, as a real window system may.
    struct Failures {
        bool window = false, surface = false, bitmap = false, timer = false, graphics = false;
    } failures;

    HeadlessWindowSystem();
    ~HeadlessWindowSystem() override;

    void registerWindowClass() override;
    void unregisterWindowClass() override;
    WindowHandle createChildWindow(void* parent, int width, int height) override;
    void destroyWindow(WindowHandle window) override;
    void attachEditor(WindowHandle window, DynamicsEditor* editor) override;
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

    // What the window shows, and what a drawing surface holds.
    const Pixels& screen(WindowHandle window) const;
    const Pixels* pixelsOf(SurfaceHandle surface) const;
    // The decoded picture of a graphics resource.
    static bool decodeResource(int resourceId, Pixels& out);

    WindowHandle lastWindow() const { return windows.empty() ? nullptr : windows.back().get(); }
    int classRegistrations() const { return registrations; }
    bool classRegistered() const { return registered; }
    std::size_t liveWindows() const { return windows.size(); }
    std::size_t liveSurfaces() const { return surfaces.size(); }
    std::size_t liveBitmaps() const { return bitmaps.size(); }
    std::size_t bitmapLoads() const { return loads; }
    bool mouseCaptured() const { return captured; }
    // Every call made, by name, in order, and every rectangle copy.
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
    struct Bitmap;
    struct Window;
    struct Surface;

    Bitmap* bitmapFor(SurfaceHandle surface) const;

    std::vector<std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Surface>> surfaces;
    std::vector<std::unique_ptr<Bitmap>> bitmaps;
    bool registered = false;
    int registrations = 0;
    std::size_t loads = 0;
    bool captured = false;
};

}  // namespace dvq
