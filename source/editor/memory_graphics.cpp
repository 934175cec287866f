#include "editor/memory_graphics.h"

#include <algorithm>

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
    const std::uint8_t* data = embeddedGraphic(resourceId - kFirstGraphicResource, size);
    DecodedBitmap decoded;
    if (!data || !decodeBmp(data, size, decoded)) return false;
    out = {decoded.width, decoded.height, std::move(decoded.bgr)};
    return true;
}

BitmapHandle InMemoryGraphics::loadBitmap(int resourceId) {
    auto bitmap = std::make_unique<Bitmap>();
    if (!decodeResource(resourceId, bitmap->pixels)) return nullptr;
    ++loads;
    bitmaps.push_back(std::move(bitmap));
    return bitmaps.back().get();
}

SurfaceHandle InMemoryGraphics::createMemorySurface(SurfaceHandle) {
    surfaces.push_back(std::make_unique<Surface>());
    return surfaces.back().get();
}

BitmapHandle InMemoryGraphics::createBitmap(SurfaceHandle, int width, int height) {
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->pixels = {width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    bitmaps.push_back(std::move(bitmap));
    return bitmaps.back().get();
}

void InMemoryGraphics::selectBitmap(SurfaceHandle surface, BitmapHandle bitmap) {
    auto found = findOwned(surfaces, surface);
    if (found != surfaces.end()) (*found)->selected = static_cast<Bitmap*>(bitmap);
}

void InMemoryGraphics::deleteSurface(SurfaceHandle surface) {
    auto found = findOwned(surfaces, surface);
    if (found != surfaces.end()) surfaces.erase(found);
}

void InMemoryGraphics::deleteBitmap(BitmapHandle bitmap) {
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

// Clipped to both bitmaps, as a rectangle copy between device contexts is.
// Runs on the thread that draws; it touches only the two bitmaps.
void InMemoryGraphics::blit(SurfaceHandle target, int x, int y, int width, int height, SurfaceHandle source,
                            int sourceX, int sourceY, RasterOp op) {
    auto* to = static_cast<Surface*>(target);
    const auto* from = static_cast<const Surface*>(source);
    if (!to || !from || !to->selected || !from->selected) return;
    Pixels& dst = to->selected->pixels;
    const Pixels& src = from->selected->pixels;
    for (int row = 0; row < height; ++row) {
        const int ty = y + row, sy = sourceY + row;
        if (ty < 0 || ty >= dst.height || sy < 0 || sy >= src.height) continue;
        for (int column = 0; column < width; ++column) {
            const int tx = x + column, sx = sourceX + column;
            if (tx < 0 || tx >= dst.width || sx < 0 || sx >= src.width) continue;
            std::uint8_t* d = &dst.bgr[(std::size_t(ty) * dst.width + tx) * 3];
            const std::uint8_t* s = src.at(sx, sy);
            for (int c = 0; c < 3; ++c) {
                if (op == RasterOp::Copy) d[c] = s[c];
                if (op == RasterOp::And) d[c] &= s[c];
                if (op == RasterOp::Or) d[c] |= s[c];
            }
        }
    }
    if (to->window) windowChanged(to->window, x, y, width, height);
}

}  // namespace dvq
