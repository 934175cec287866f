/*
 * Plays the window system in memory, so that the editor can open, draw and take input without a
 * display. Windows, surfaces and bitmaps live in lists owned by the backend, and a handle is the
 * plain address of such an object. A surface points at the bitmap selected into it, and blit moves
 * pixels between two of those. Time and input come from the caller: tick and send pass messages to
 * the attached editor. Operations log a Win32-style name, and the failures flags make chosen steps
 * refuse.
 */
#include "editor/headless_window_system.h"

#include <algorithm>
#include <cstring>

#include "editor/bitmap_decoder.h"
#include "editor/control_layout.h"
#include "editor/dynamics_editor.h"
#include "editor/embedded_graphics.h"

namespace dvq {

struct HeadlessWindowSystem::Bitmap {
    Pixels pixels;
};

// The surface points at this object's own screen, so a Window must stay at one address; the list
// therefore holds pointers to windows, not windows.
struct HeadlessWindowSystem::Window {
    void* parent = nullptr;
    Bitmap screen;
    DynamicsEditor* editor = nullptr;
    std::vector<std::uintptr_t> timers;
    std::unique_ptr<Surface> surface;  // its device context
};

// Does not own the selected bitmap. While it is null, blits through the surface draw nothing.
struct HeadlessWindowSystem::Surface {
    Bitmap* selected = nullptr;
};

namespace {

// Compares addresses without following the handle, so a null one is simply not found and gives
// end().
template <typename T, typename H>
auto findOwned(const std::vector<std::unique_ptr<T>>& owned, H handle) {
    return std::find_if(owned.begin(), owned.end(), [&](const std::unique_ptr<T>& p) { return p.get() == handle; });
}

}  // namespace

// Defined here because destroying the owned objects needs their complete types, which this file
// supplies.
HeadlessWindowSystem::HeadlessWindowSystem() = default;
HeadlessWindowSystem::~HeadlessWindowSystem() = default;

void HeadlessWindowSystem::registerWindowClass() {
    calls.push_back("RegisterClass");
    registered = true;
    // Counts registrations over the backend's life, while registered tells the present state.
    ++registrations;
}

void HeadlessWindowSystem::unregisterWindowClass() {
    calls.push_back("UnregisterClass");
    registered = false;
}

WindowHandle HeadlessWindowSystem::createChildWindow(void* parent, int width, int height) {
    calls.push_back("CreateWindow");
    // The class must be registered first, as the editor does when its first window opens.
    if (failures.window || !registered) return nullptr;
    auto window = std::make_unique<Window>();
    window->parent = parent;
    // Three zeroed bytes a pixel, so the screen starts black: 226 x 300 takes 203400 bytes.
    window->screen.pixels = {width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    window->surface = std::make_unique<Surface>();
    window->surface->selected = &window->screen;
    windows.push_back(std::move(window));
    // The local pointer is empty after the move, so the address is read back from the list.
    return windows.back().get();
}

// Erasing the window also frees its screen, surface and timers, so handles to that surface end
// here too.
void HeadlessWindowSystem::destroyWindow(WindowHandle handle) {
    calls.push_back("DestroyWindow");
    auto found = findOwned(windows, handle);
    if (found != windows.end()) windows.erase(found);
}

void HeadlessWindowSystem::attachEditor(WindowHandle handle, DynamicsEditor* editor) {
    calls.push_back("SetWindowLong");
    auto found = findOwned(windows, handle);
    if (found != windows.end()) (*found)->editor = editor;
}

SurfaceHandle HeadlessWindowSystem::windowSurface(WindowHandle handle) {
    calls.push_back("GetDC");
    auto found = findOwned(windows, handle);
    if (failures.surface || found == windows.end()) return nullptr;
    // The window keeps this one surface for life, which is why releasing it has nothing to free.
    return (*found)->surface.get();
}

void HeadlessWindowSystem::releaseWindowSurface(WindowHandle, SurfaceHandle) { calls.push_back("ReleaseDC"); }

// The interval is ignored, since timers fire when tick is called. A result of 0 means refusal.
std::uintptr_t HeadlessWindowSystem::setTimer(WindowHandle handle, std::uintptr_t id, unsigned) {
    calls.push_back("SetTimer");
    auto found = findOwned(windows, handle);
    if (failures.timer || found == windows.end()) return 0;
    (*found)->timers.push_back(id);
    return id;
}

void HeadlessWindowSystem::killTimer(WindowHandle handle, std::uintptr_t id) {
    calls.push_back("KillTimer");
    auto found = findOwned(windows, handle);
    if (found == windows.end()) return;
    auto& timers = (*found)->timers;
    timers.erase(std::remove(timers.begin(), timers.end(), id), timers.end());
}

void HeadlessWindowSystem::showArrowCursor() { calls.push_back("SetCursor"); }

void HeadlessWindowSystem::captureMouse(WindowHandle) {
    calls.push_back("SetCapture");
    captured = true;
}

void HeadlessWindowSystem::releaseMouse() {
    calls.push_back("ReleaseCapture");
    captured = false;
}

bool HeadlessWindowSystem::decodeResource(int resourceId, Pixels& out) {
    std::size_t size = 0;
    const std::uint8_t* data = embeddedGraphic(resourceId - kFirstGraphicResource, size);
    DecodedBitmap decoded;
    if (!data || !decodeBmp(data, size, decoded)) return false;
    out = {decoded.width, decoded.height, std::move(decoded.bgr)};
    return true;
}

BitmapHandle HeadlessWindowSystem::loadBitmap(int resourceId) {
    calls.push_back("LoadImage");
    auto bitmap = std::make_unique<Bitmap>();
    if (failures.graphics || !decodeResource(resourceId, bitmap->pixels)) return nullptr;
    // Counts successful loads; a refused one has already returned and freed its bitmap.
    ++loads;
    bitmaps.push_back(std::move(bitmap));
    return bitmaps.back().get();
}

// The new surface has no bitmap, so selectBitmap must follow before anything can be drawn on it.
SurfaceHandle HeadlessWindowSystem::createMemorySurface(SurfaceHandle) {
    calls.push_back("CreateCompatibleDC");
    if (failures.surface) return nullptr;
    surfaces.push_back(std::make_unique<Surface>());
    return surfaces.back().get();
}

BitmapHandle HeadlessWindowSystem::createBitmap(SurfaceHandle, int width, int height) {
    calls.push_back("CreateCompatibleBitmap");
    if (failures.bitmap) return nullptr;
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->pixels = {width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    bitmaps.push_back(std::move(bitmap));
    return bitmaps.back().get();
}

void HeadlessWindowSystem::selectBitmap(SurfaceHandle surface, BitmapHandle bitmap) {
    calls.push_back("SelectObject");
    // Searches the memory surfaces alone, so a window's surface keeps its screen whatever is
    // passed here.
    auto found = findOwned(surfaces, surface);
    if (found != surfaces.end()) (*found)->selected = static_cast<Bitmap*>(bitmap);
}

// The selected bitmap survives its surface and has to be deleted separately.
void HeadlessWindowSystem::deleteSurface(SurfaceHandle surface) {
    calls.push_back("DeleteDC");
    auto found = findOwned(surfaces, surface);
    if (found != surfaces.end()) surfaces.erase(found);
}

void HeadlessWindowSystem::deleteBitmap(BitmapHandle bitmap) {
    calls.push_back("DeleteObject");
    auto found = findOwned(bitmaps, bitmap);
    if (found == bitmaps.end()) return;
    // Clears the pointers to this bitmap before it is freed; otherwise a later blit would read
    // released memory.
    for (auto& surface : surfaces)
        if (surface->selected == found->get()) surface->selected = nullptr;
    bitmaps.erase(found);
}

// The handle is followed without a lookup, so it must be null or a surface that still exists.
HeadlessWindowSystem::Bitmap* HeadlessWindowSystem::bitmapFor(SurfaceHandle handle) const {
    auto* surface = static_cast<Surface*>(handle);
    return surface ? surface->selected : nullptr;
}

// Clipped to both bitmaps, as a rectangle copy between device contexts is.
void HeadlessWindowSystem::blit(SurfaceHandle target, int x, int y, int width, int height, SurfaceHandle source,
                                int sourceX, int sourceY, RasterOp op) {
    calls.push_back("BitBlt");
    // Recorded before the checks, so the list also holds blits that change no pixel.
    blits.push_back({target, x, y, width, height, source, sourceX, sourceY, op});
    Bitmap* to = bitmapFor(target);
    Bitmap* from = bitmapFor(source);
    if (!to || !from) return;
    Pixels& dst = to->pixels;
    const Pixels& src = from->pixels;
    for (int row = 0; row < height; ++row) {
        const int ty = y + row, sy = sourceY + row;
        if (ty < 0 || ty >= dst.height || sy < 0 || sy >= src.height) continue;
        for (int column = 0; column < width; ++column) {
            const int tx = x + column, sx = sourceX + column;
            // Skipping single pixels does the clipping: with x = -2 and width 5, source columns 2
            // to 4 land in target columns 0 to 2.
            if (tx < 0 || tx >= dst.width || sx < 0 || sx >= src.width) continue;
            std::uint8_t* d = &dst.bgr[(std::size_t(ty) * dst.width + tx) * 3];
            const std::uint8_t* s = src.at(sx, sy);
            // And followed by Or draws through a mask: where the mask is 0, 0xC8 becomes 0 and
            // then takes the graphic's 0x5A; where it is 0xFF and the graphic 0, the target stays.
            for (int c = 0; c < 3; ++c) {
                if (op == RasterOp::Copy) d[c] = s[c];
                if (op == RasterOp::And) d[c] &= s[c];
                if (op == RasterOp::Or) d[c] |= s[c];
            }
        }
    }
}

// Gives 0 for an unknown window, one without an editor, or a message left to default handling.
std::intptr_t HeadlessWindowSystem::send(WindowHandle handle, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
    auto found = findOwned(windows, handle);
    if (found == windows.end() || !(*found)->editor) return 0;
    std::intptr_t result = 0;
    // The entry found is not used after this call, because handling a message can close the editor
    // and erase the window.
    return (*found)->editor->handleMessage(message, wParam, lParam, result) ? result : 0;
}

void HeadlessWindowSystem::tick(WindowHandle handle) {
    auto found = findOwned(windows, handle);
    if (found == windows.end()) return;
    // Works on a copy, since a handler may kill timers or destroy the window; send looks the
    // handle up again for each timer.
    const std::vector<std::uintptr_t> timers = (*found)->timers;
    for (std::uintptr_t id : timers) send(handle, kMessageTimer, id, 0);
}

// Packs a position as mouse messages carry it, x in the low 16 bits and y above. The 16-bit casts
// stop a negative x from spilling into y: (-1, 2) gives 0x0002FFFF.
std::intptr_t HeadlessWindowSystem::mousePosition(int x, int y) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                                      static_cast<std::uint16_t>(x));
}

// The handle must name an existing window; the reference ends with that window.
const HeadlessWindowSystem::Pixels& HeadlessWindowSystem::screen(WindowHandle handle) const {
    return static_cast<const Window*>(handle)->screen.pixels;
}

// Null when the surface is null or has no bitmap selected.
const HeadlessWindowSystem::Pixels* HeadlessWindowSystem::pixelsOf(SurfaceHandle surface) const {
    const Bitmap* bitmap = bitmapFor(surface);
    return bitmap ? &bitmap->pixels : nullptr;
}

}  // namespace dvq
