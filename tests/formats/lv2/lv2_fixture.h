// The built LV2 module loaded as a host loads it, and the VST 2.4 module
// driven with the same values, for comparing their output bits.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <array>
#include <cstring>
#include <vector>

#include "vst2_reference.h"

// The LV2 module, opened once per test program.
inline const LV2_Descriptor* lv2Descriptor() {
    static void* library = dlopen(DVQ_LV2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    using Entry = const LV2_Descriptor* (*)(uint32_t);
    static Entry entry = reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor"));
    return entry ? entry(0) : nullptr;
}
