/*
 * Wraps the platform's loader around one module handle and reaches the plug-in through it. Until
 * load succeeds, symbol, entry and createInstance give null; after unload, which the destructor
 * also runs, pointers obtained from the module must not be used. The free functions call through
 * an effect's dispatcher unchecked, so the effect must not be null.
 */
#include "plugin_module.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

PluginModule::~PluginModule() { unload(); }

bool PluginModule::load(const std::string& path) {
    unload();
#if defined(_WIN32)
    handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (!handle) lastError = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
#else
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the module's symbols from satisfying later loads.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        lastError = reason ? reason : "cannot load " + path;
    }
#endif
    return handle != nullptr;
}

void PluginModule::unload() {
    if (!handle) return;
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
    handle = nullptr;
}

void* PluginModule::symbol(const char* name) const {
    if (!handle) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

PluginEntryProc PluginModule::entry() const {
    void* found = symbol("VSTPluginMain");
    if (!found) found = symbol("main");
    return reinterpret_cast<PluginEntryProc>(found);
}

AEffect* PluginModule::createInstance(audioMasterCallback audioMaster) const {
    PluginEntryProc main = entry();
    if (!main) return nullptr;
    AEffect* effect = main(audioMaster);
    return effect && effect->magic == kEffectMagic ? effect : nullptr;
}

VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string dispatchText(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value) {
    // Zeroed so that an opcode that writes nothing yields an empty string; the result is capped at
    // 255 characters.
    char text[256] = {};
    dispatch(effect, opcode, index, value, text);
    return std::string(text, strnlen(text, sizeof(text) - 1));
}
