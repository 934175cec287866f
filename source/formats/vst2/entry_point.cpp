// The library's entry points: the host asks VSTPluginMain (or the same
// function under the name main) for a new effect instance.
#include <new>

#include "formats/vst2/vst2_effect.h"
#include "editor/window_systems/module_instance.h"
#include "plugin/entry_guard.h"

#if defined(_WIN32)
#include <windows.h>
#define DVQ_ENTRY extern "C"
#else
#define DVQ_ENTRY extern "C" __attribute__((visibility("default")))
#endif

// The new instance's values are mapped under round-to-nearest, as every
// later request is; nothing thrown leaves for the host.
DVQ_ENTRY AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
    return dvq::guardedEntry<AEffect*>(nullptr, [&]() -> AEffect* {
        if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
        AudioEffect* effect = dvq::createEffectInstance(audioMaster);
        return effect ? effect->getAeffect() : nullptr;
    });
}

#if defined(_WIN32)
// The .def file exports VSTPluginMain a second time as main.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    dvq::moduleInstance = instance;
    return TRUE;
}
#else
// C++ cannot name a function main with this signature; an assembler-level
// alias exports the very same function under that name.
DVQ_ENTRY AEffect* entryAlias(audioMasterCallback audioMaster) __asm__("main")
    __attribute__((alias("VSTPluginMain")));
#endif
