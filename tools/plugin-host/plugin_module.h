// A loaded VST 2.4 module: finds its entry points and creates instances
// through them, exactly as a host would.
#pragma once

#include <string>

#include "formats/vst2/vst2_abi.h"

using PluginEntryProc = AEffect*(VSTCALLBACK*)(audioMasterCallback audioMaster);

class PluginModule {
public:
    PluginModule() = default;
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Loads the module at path; false with error() filled when it cannot.
    bool load(const std::string& path);
    void unload();
    bool isLoaded() const { return handle != nullptr; }
    const std::string& error() const { return lastError; }

    // The loader's handle (what a VST 3 module's ModuleEntry is given).
    void* nativeHandle() const { return handle; }
    // An exported function by name, or null.
    void* symbol(const char* name) const;
    // VSTPluginMain, or main for modules that only export that.
    PluginEntryProc entry() const;

    // Creates an instance through the entry point; null when the module
    // answers none or the record is not a VST 2 effect.
    AEffect* createInstance(audioMasterCallback audioMaster) const;

private:
    void* handle = nullptr;
    std::string lastError;
};

// Convenience wrappers over the dispatcher.
VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f);
std::string dispatchText(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0);
