// The drawing half of a window system, in memory: bitmaps are 24-bit pixel
// arrays decoded from the module's embedded files, and the three raster
// operations are exact byte-wise copy, AND and OR. Window backends add the
// windows; a copy into a window's surface lands in the window's own pixels
// and is then handed to the backend to show.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "editor/window_system.h"

namespace dvq {

class InMemoryGraphics : public WindowSystem {
public:
    struct Pixels {
        int width = 0, height = 0;
        std::vector<std::uint8_t> bgr;  // 3 bytes a pixel (blue, green, red), top row first
        const std::uint8_t* at(int x, int y) const { return &bgr[(std::size_t(y) * width + x) * 3]; }
        bool operator==(const Pixels& other) const {
            return width == other.width && height == other.height && bgr == other.bgr;
        }
    };

    InMemoryGraphics();
    ~InMemoryGraphics() override;

    BitmapHandle loadBitmap(int resourceId) override;
    SurfaceHandle createMemorySurface(SurfaceHandle reference) override;
    BitmapHandle createBitmap(SurfaceHandle reference, int width, int height) override;
    void selectBitmap(SurfaceHandle surface, BitmapHandle bitmap) override;
    void deleteSurface(SurfaceHandle surface) override;
    void deleteBitmap(BitmapHandle bitmap) override;
    void blit(SurfaceHandle target, int x, int y, int width, int height, SurfaceHandle source, int sourceX,
              int sourceY, RasterOp op) override;

    // What a drawing surface holds, null for an empty one.
    const Pixels* pixelsOf(SurfaceHandle surface) const;
    // The decoded picture of a graphics resource.
    static bool decodeResource(int resourceId, Pixels& out);

    std::size_t liveSurfaces() const {
        std::lock_guard<std::mutex> lock(ownedMutex);
        return surfaces.size();
    }
    std::size_t liveBitmaps() const {
        std::lock_guard<std::mutex> lock(ownedMutex);
        return bitmaps.size();
    }
    std::size_t bitmapLoads() const {
        std::lock_guard<std::mutex> lock(ownedMutex);
        return loads;
    }

protected:
    struct Bitmap {
        Pixels pixels;
    };
    struct Surface {
        Bitmap* selected = nullptr;
        WindowHandle window = nullptr;  // set for a window's own surface
    };
    // A window's surface, drawing into its screen pixels.
    struct WindowPixels {
        WindowPixels(WindowHandle window, int width, int height);
        Bitmap screen;
        Surface surface;
    };

    // Called after a copy into a window's surface changed that rectangle.
    virtual void windowChanged(WindowHandle window, int x, int y, int width, int height);
    // A window's pixels at its new size, black until drawn.
    static void resizeScreen(WindowPixels& window, int width, int height);

private:
    // A window's thread may make its back buffer anew while the host's
    // thread opens another editor.
    mutable std::mutex ownedMutex;
    std::vector<std::unique_ptr<Surface>> surfaces;
    std::vector<std::unique_ptr<Bitmap>> bitmaps;
    std::size_t loads = 0;
};

}  // namespace dvq
