// A module whose entry point answers no instance, as a broken plug-in does.
#include "formats/vst2/vst2_abi.h"

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) { return nullptr; }
