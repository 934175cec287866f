// The twelve graphics, loaded once per process while any editor is open and
// shared by all of them; each slot is a bitmap selected into its own surface.
#pragma once

#include "editor/window_system.h"

namespace dvq {

void loadGraphics(WindowHandle window);
void freeGraphics();
// The surface holding graphic slot i, the source of every blit from it.
SurfaceHandle graphicSurface(int slot);
bool graphicsLoaded();

}  // namespace dvq
