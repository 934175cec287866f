#include "editor/window_systems/memory_graphics.h"

#include <algorithm>
#include <cstring>

#include "editor/bitmap_decoder.h"
#include "editor/control_layout.h"
#include "editor/embedded_graphics.h"

namespace dvq {
namespace {

template <typename T, typename H>
auto findOwned(const std::vector<std::unique_ptr<T>>& owned, H handle) {
    return std::find_if(owned.begin(), owned.end(), [&](const std::unique_ptr<T>& p) { return p.get() == handle; });
}

}  // namespace

InMemoryGraphics::InMemoryGraphics() = default;
InMemoryGraphics::~InMemoryGraphics() = default;

InMemoryGraphics::WindowPixels::WindowPixels(WindowHandle window, int width, int height) {
    screen.pixels = {width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    surface.selected = &screen;
    surface.window = window;
}

bool InMemoryGraphics::decodeResource(int resourceId, Pixels& out) {
    std::size_t size = 0;
    const std::uint8_t* data = embeddedGraphic(resourceId, size);
    DecodedBitmap decoded;
    if (!data || !decodeBmp(data, size, decoded)) return false;
    out = {decoded.width, decoded.height, std::move(decoded.bgr)};
    return true;
}

BitmapHandle InMemoryGraphics::loadBitmap(int resourceId) {
    auto bitmap = std::make_unique<Bitmap>();
    if (!decodeResource(resourceId, bitmap->pixels)) return nullptr;
    std::lock_guard<std::mutex> lock(ownedMutex);
    ++loads;
    bitmaps.push_back(std::move(bitmap));
    return bitmaps.back().get();
}

SurfaceHandle InMemoryGraphics::createMemorySurface(SurfaceHandle) {
    std::lock_guard<std::mutex> lock(ownedMutex);
    surfaces.push_back(std::make_unique<Surface>());
    return surfaces.back().get();
}

BitmapHandle InMemoryGraphics::createBitmap(SurfaceHandle, int width, int height) {
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->pixels = {width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    std::lock_guard<std::mutex> lock(ownedMutex);
    bitmaps.push_back(std::move(bitmap));
    return bitmaps.back().get();
}

void InMemoryGraphics::selectBitmap(SurfaceHandle surface, BitmapHandle bitmap) {
    std::lock_guard<std::mutex> lock(ownedMutex);
    auto found = findOwned(surfaces, surface);
    if (found != surfaces.end()) (*found)->selected = static_cast<Bitmap*>(bitmap);
}

void InMemoryGraphics::deleteSurface(SurfaceHandle surface) {
    std::lock_guard<std::mutex> lock(ownedMutex);
    auto found = findOwned(surfaces, surface);
    if (found != surfaces.end()) surfaces.erase(found);
}

void InMemoryGraphics::deleteBitmap(BitmapHandle bitmap) {
    std::lock_guard<std::mutex> lock(ownedMutex);
    auto found = findOwned(bitmaps, bitmap);
    if (found == bitmaps.end()) return;
    for (auto& surface : surfaces)
        if (surface->selected == found->get()) surface->selected = nullptr;
    bitmaps.erase(found);
}

const InMemoryGraphics::Pixels* InMemoryGraphics::pixelsOf(SurfaceHandle handle) const {
    const auto* surface = static_cast<const Surface*>(handle);
    return surface && surface->selected ? &surface->selected->pixels : nullptr;
}

void InMemoryGraphics::windowChanged(WindowHandle, int, int, int, int) {}

void InMemoryGraphics::resizeScreen(WindowPixels& window, int width, int height) {
    window.screen.pixels = {width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
}

// Clipped to both bitmaps, as a rectangle copy between device contexts is.
// Runs on the thread that draws; it touches only the two bitmaps.
void InMemoryGraphics::blit(SurfaceHandle target, int x, int y, int width, int height, SurfaceHandle source,
                            int sourceX, int sourceY, RasterOp op) {
    auto* to = static_cast<Surface*>(target);
    const auto* from = static_cast<const Surface*>(source);
    if (!to || !from || !to->selected || !from->selected) return;
    Pixels& dst = to->selected->pixels;
    const Pixels& src = from->selected->pixels;
    // The part of the rectangle that lies inside both bitmaps.
    const int left = std::max({0, -x, -sourceX});
    const int top = std::max({0, -y, -sourceY});
    const int right = std::min({width, dst.width - x, src.width - sourceX});
    const int bottom = std::min({height, dst.height - y, src.height - sourceY});
    if (right <= left || bottom <= top) return;
    const std::size_t bytes = std::size_t(right - left) * 3;
    for (int row = top; row < bottom; ++row) {
        std::uint8_t* d = &dst.bgr[(std::size_t(y + row) * dst.width + x + left) * 3];
        const std::uint8_t* s = src.at(sourceX + left, sourceY + row);
        switch (op) {
            case RasterOp::Copy:
                std::memmove(d, s, bytes);
                break;
            case RasterOp::And:
                for (std::size_t i = 0; i < bytes; ++i) d[i] &= s[i];
                break;
            case RasterOp::Or:
                for (std::size_t i = 0; i < bytes; ++i) d[i] |= s[i];
                break;
        }
    }
    if (to->window) windowChanged(to->window, x + left, y + top, right - left, bottom - top);
}

}  // namespace dvq
