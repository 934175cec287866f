/*
 * Defines one pointer shared across the program, null until something sets it.
 */
#include "core/module_instance.h"

namespace dvq {
void* moduleInstance = nullptr;
}
