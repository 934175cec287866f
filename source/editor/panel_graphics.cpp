#include "editor/panel_graphics.h"

#include <atomic>
#include <mutex>

#include "editor/control_layout.h"

namespace dvq {
namespace {

struct GraphicsSet {
    BitmapHandle bitmaps[kGraphicsSlots] = {};
    SurfaceHandle surfaces[kGraphicsSlots] = {};
    // Set once the slots are filled: a window's thread then reads them unlocked.
    std::atomic<bool> loaded{false};
};
GraphicsSet sets[kPanelScaleCount];
// A window's own thread may load a set while the host's thread opens another
// editor; nothing holding this waits for a thread.
std::mutex loading;

}  // namespace

// A bitmap that fails to load leaves its slot's bitmap null; the slot still
// gets a surface, and blits from it draw whatever an empty surface holds.
void loadGraphics(WindowHandle window, int scale) {
    GraphicsSet& set = sets[scale];
    if (set.loaded.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(loading);
    if (set.loaded.load(std::memory_order_relaxed)) return;
    WindowSystem& ws = windowSystem();
    SurfaceHandle reference = ws.windowSurface(window);
    for (int i = 0; i < kNumGraphics; ++i) {
        set.bitmaps[i] = ws.loadBitmap(graphicResource(i, scale));
        set.surfaces[i] = ws.createMemorySurface(reference);
        if (set.surfaces[i] && set.bitmaps[i]) ws.selectBitmap(set.surfaces[i], set.bitmaps[i]);
    }
    ws.releaseWindowSurface(window, reference);
    set.loaded.store(true, std::memory_order_release);
}

void freeGraphics() {
    std::lock_guard<std::mutex> lock(loading);
    WindowSystem& ws = windowSystem();
    for (GraphicsSet& set : sets) {
        for (int i = 0; i < kGraphicsSlots; ++i) {
            if (set.surfaces[i]) ws.deleteSurface(set.surfaces[i]);
            if (set.bitmaps[i]) ws.deleteBitmap(set.bitmaps[i]);
            set.surfaces[i] = nullptr;
            set.bitmaps[i] = nullptr;
        }
        set.loaded.store(false, std::memory_order_relaxed);
    }
}

SurfaceHandle graphicSurface(int scale, int slot) { return sets[scale].surfaces[slot]; }

bool graphicsLoaded(int scale) { return sets[scale].loaded.load(std::memory_order_acquire); }

}  // namespace dvq
