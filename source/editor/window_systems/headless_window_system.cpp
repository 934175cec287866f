#include "editor/window_systems/headless_window_system.h"

#include <algorithm>

#include "editor/dynamics_editor.h"

namespace dvq {

struct HeadlessWindowSystem::Window : WindowPixels {
    Window(void* parent, int width, int height) : WindowPixels(this, width, height), parent(parent) {}
    void* parent;
    DynamicsEditor* editor = nullptr;
    std::vector<std::uintptr_t> timers;
};

HeadlessWindowSystem::HeadlessWindowSystem() = default;
HeadlessWindowSystem::~HeadlessWindowSystem() = default;

HeadlessWindowSystem::Window* HeadlessWindowSystem::find(WindowHandle handle) const {
    std::lock_guard<std::mutex> lock(windowsMutex);
    for (const auto& window : windows)
        if (window.get() == handle) return window.get();
    return nullptr;
}

void HeadlessWindowSystem::registerWindowClass() {
    note("RegisterClass");
    registered = true;
    ++registrations;
}

void HeadlessWindowSystem::unregisterWindowClass() {
    note("UnregisterClass");
    registered = false;
}

WindowHandle HeadlessWindowSystem::createChildWindow(void* parent, int width, int height) {
    note("CreateWindow");
    if (failures.window || !registered) return nullptr;
    std::lock_guard<std::mutex> lock(windowsMutex);
    windows.push_back(std::make_unique<Window>(parent, width, height));
    return windows.back().get();
}

void HeadlessWindowSystem::destroyWindow(WindowHandle handle) {
    note("DestroyWindow");
    std::lock_guard<std::mutex> lock(windowsMutex);
    windows.erase(std::remove_if(windows.begin(), windows.end(), [&](const auto& w) { return w.get() == handle; }),
                  windows.end());
}

void HeadlessWindowSystem::resizeWindow(WindowHandle handle, int width, int height) {
    note("SetWindowPos");
    if (Window* window = find(handle)) resizeScreen(*window, width, height);
}

void HeadlessWindowSystem::attachEditor(WindowHandle handle, DynamicsEditor* editor) {
    note("SetWindowLong");
    if (Window* window = find(handle)) window->editor = editor;
}

SurfaceHandle HeadlessWindowSystem::windowSurface(WindowHandle handle) {
    note("GetDC");
    Window* window = find(handle);
    return failures.surface || !window ? nullptr : &window->surface;
}

void HeadlessWindowSystem::releaseWindowSurface(WindowHandle, SurfaceHandle) { note("ReleaseDC"); }

std::uintptr_t HeadlessWindowSystem::setTimer(WindowHandle handle, std::uintptr_t id, unsigned) {
    note("SetTimer");
    Window* window = find(handle);
    if (failures.timer || !window) return 0;
    window->timers.push_back(id);
    return id;
}

void HeadlessWindowSystem::killTimer(WindowHandle handle, std::uintptr_t id) {
    note("KillTimer");
    if (Window* window = find(handle))
        window->timers.erase(std::remove(window->timers.begin(), window->timers.end(), id), window->timers.end());
}

void HeadlessWindowSystem::showArrowCursor() { note("SetCursor"); }

void HeadlessWindowSystem::captureMouse(WindowHandle) {
    note("SetCapture");
    captured = true;
}

void HeadlessWindowSystem::releaseMouse() {
    note("ReleaseCapture");
    captured = false;
}

BitmapHandle HeadlessWindowSystem::loadBitmap(int resourceId) {
    note("LoadImage");
    return failures.graphics ? nullptr : InMemoryGraphics::loadBitmap(resourceId);
}

SurfaceHandle HeadlessWindowSystem::createMemorySurface(SurfaceHandle reference) {
    note("CreateCompatibleDC");
    return failures.surface ? nullptr : InMemoryGraphics::createMemorySurface(reference);
}

BitmapHandle HeadlessWindowSystem::createBitmap(SurfaceHandle reference, int width, int height) {
    note("CreateCompatibleBitmap");
    return failures.bitmap ? nullptr : InMemoryGraphics::createBitmap(reference, width, height);
}

void HeadlessWindowSystem::selectBitmap(SurfaceHandle surface, BitmapHandle bitmap) {
    note("SelectObject");
    InMemoryGraphics::selectBitmap(surface, bitmap);
}

void HeadlessWindowSystem::deleteSurface(SurfaceHandle surface) {
    note("DeleteDC");
    InMemoryGraphics::deleteSurface(surface);
}

void HeadlessWindowSystem::deleteBitmap(BitmapHandle bitmap) {
    note("DeleteObject");
    InMemoryGraphics::deleteBitmap(bitmap);
}

void HeadlessWindowSystem::blit(SurfaceHandle target, int x, int y, int width, int height, SurfaceHandle source,
                                int sourceX, int sourceY, RasterOp op) {
    note("BitBlt");
    if (recording) blits.push_back({target, x, y, width, height, source, sourceX, sourceY, op});
    InMemoryGraphics::blit(target, x, y, width, height, source, sourceX, sourceY, op);
}

std::intptr_t HeadlessWindowSystem::send(WindowHandle handle, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
    Window* window = find(handle);
    if (!window || !window->editor) return 0;
    std::intptr_t result = 0;
    return window->editor->handleMessage(message, wParam, lParam, result) ? result : 0;
}

void HeadlessWindowSystem::tick(WindowHandle handle) {
    Window* window = find(handle);
    if (!window) return;
    const std::vector<std::uintptr_t> timers = window->timers;
    for (std::uintptr_t id : timers) send(handle, kMessageTimer, id, 0);
}

std::intptr_t HeadlessWindowSystem::mousePosition(int x, int y) { return packMousePosition(x, y); }

const HeadlessWindowSystem::Pixels& HeadlessWindowSystem::screen(WindowHandle handle) const {
    return find(handle)->screen.pixels;
}

}  // namespace dvq
