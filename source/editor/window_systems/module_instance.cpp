#include "editor/window_systems/module_instance.h"

namespace dvq {
void* moduleInstance = nullptr;
}
