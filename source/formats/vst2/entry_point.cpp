// The library's entry points: the host asks VSTPluginMain (or the same
// function under the name main) for a new effect instance.
#include <new>

#include "formats/vst2/dynamics_effect.h"
#include "editor/window_systems/module_instance.h"
#include "engine/rounding_guard.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

// libstdc++'s release of its emergency exception pool, which its headers
// do not declare.
namespace __gnu_cxx {
void __freeres() noexcept;
}

#if defined(_WIN32)
#include <windows.h>
#define DVQ_ENTRY extern "C"
#else
#define DVQ_ENTRY extern "C" __attribute__((visibility("default")))
#endif

// The new instance's values are mapped under round-to-nearest, as every
// later request is; nothing thrown leaves for the host.
DVQ_ENTRY AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
    const RoundToNearestScope rounding;
    try {
        if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
        AudioEffect* effect = dvq::createEffectInstance(audioMaster);
        return effect ? effect->getAeffect() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

namespace {

// The module carries its own C++ runtime, whose emergency exception pool
// (about 72 KB, for throwing when memory has run out) would otherwise be
// left behind at every unload: a host that scans by loading and unloading
// loses it each time. It is freed as the module is unloaded, when no
// instance is left and so no call of the host is inside the module and no
// exception of the module can be in flight. The pool is freed only when it
// is the module's own: a sanitizer build shares its host's runtime.
bool runtimeIsOwn() {
#if defined(_WIN32)
    return true;  // always linked in statically
#else
    Dl_info runtime, module;
    return dladdr(reinterpret_cast<void*>(&__gnu_cxx::__freeres), &runtime) != 0 &&
           dladdr(reinterpret_cast<void*>(&VSTPluginMain), &module) != 0 && runtime.dli_fbase == module.dli_fbase;
#endif
}

__attribute__((destructor)) void releaseRuntimeOnUnload() {
    if (runtimeIsOwn()) __gnu_cxx::__freeres();
}

}  // namespace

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
