// Linked into every module. The module carries its own C++ runtime, whose
// emergency exception pool (about 72 KB, for throwing when memory has run
// out) would otherwise be left behind at every unload: a host that scans by
// loading and unloading loses it each time. It is freed as the module is
// unloaded, when no instance is left and so no call of the host is inside
// the module and no exception of the module can be in flight. The pool is
// freed only when it is the module's own: a sanitizer build shares its
// host's runtime.
#if !defined(_WIN32)
#include <dlfcn.h>
#endif

// libstdc++'s release of its emergency exception pool, which its headers
// do not declare.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

bool runtimeIsOwn() {
#if defined(_WIN32)
    return true;  // always linked in statically
#else
    Dl_info runtime, module;
    return dladdr(reinterpret_cast<void*>(&__gnu_cxx::__freeres), &runtime) != 0 &&
           dladdr(reinterpret_cast<void*>(&runtimeIsOwn), &module) != 0 && runtime.dli_fbase == module.dli_fbase;
#endif
}

__attribute__((destructor)) void releaseRuntimeOnUnload() {
    if (runtimeIsOwn()) __gnu_cxx::__freeres();
}

}  // namespace
