#include "formats/vst2/module_instance.h"

namespace dvq {
void* moduleInstance = nullptr;
}
