// The graphics, one set per panel size, each loaded the first time an open
// editor needs it and shared by every editor in the process until the last
// one closes; each slot is a bitmap selected into its own surface.
#pragma once

#include "editor/window_system.h"

namespace dvq {

// Loads the set of one size unless it is loaded; any thread that draws.
void loadGraphics(WindowHandle window, int scale);
// Only when no editor is open any more.
void freeGraphics();
// The surface holding graphic slot i at a size, the source of every blit from it.
SurfaceHandle graphicSurface(int scale, int slot);
bool graphicsLoaded(int scale);

}  // namespace dvq
