#include "editor/window_system.h"

namespace dvq {

WindowSystem& platformWindowSystem();  // defined by the platform's backend

namespace {
WindowSystem* installed = nullptr;
}

WindowSystem& windowSystem() { return installed ? *installed : platformWindowSystem(); }

void useWindowSystem(WindowSystem* backend) { installed = backend; }

}  // namespace dvq
