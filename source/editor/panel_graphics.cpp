#include "editor/panel_graphics.h"

#include "editor/control_layout.h"

namespace dvq {
namespace {

BitmapHandle graphicsBitmaps[kGraphicsSlots] = {};
SurfaceHandle graphicsDCs[kGraphicsSlots] = {};

}  // namespace

// A bitmap that fails to load leaves its slot's bitmap null; the slot still
// gets a surface, and blits from it draw whatever an empty surface holds.
void loadGraphics(WindowHandle window) {
    WindowSystem& ws = windowSystem();
    for (int i = 0; i < kGraphicsSlots; ++i) {
        graphicsBitmaps[i] = nullptr;
        graphicsDCs[i] = nullptr;
    }
    SurfaceHandle reference = ws.windowSurface(window);
    for (int i = 0; i < kNumGraphics; ++i) {
        graphicsBitmaps[i] = ws.loadBitmap(kFirstGraphicResource + i);
        graphicsDCs[i] = ws.createMemorySurface(reference);
        if (graphicsDCs[i] && graphicsBitmaps[i]) ws.selectBitmap(graphicsDCs[i], graphicsBitmaps[i]);
    }
    ws.releaseWindowSurface(window, reference);
}

void freeGraphics() {
    WindowSystem& ws = windowSystem();
    for (int i = 0; i < kGraphicsSlots; ++i) {
        if (graphicsDCs[i]) ws.deleteSurface(graphicsDCs[i]);
        if (graphicsBitmaps[i]) ws.deleteBitmap(graphicsBitmaps[i]);
        graphicsDCs[i] = nullptr;
        graphicsBitmaps[i] = nullptr;
    }
}

SurfaceHandle graphicSurface(int slot) { return graphicsDCs[slot]; }

bool graphicsLoaded() { return graphicsDCs[0] != nullptr; }

}  // namespace dvq
