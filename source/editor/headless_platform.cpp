// Until this platform has a window-system backend of its own, the editor
// draws into memory: it opens and runs, but shows no window.
#include "editor/headless_window_system.h"

namespace dvq {

WindowSystem& platformWindowSystem() {
    static HeadlessWindowSystem backend;
    return backend;
}

}  // namespace dvq
