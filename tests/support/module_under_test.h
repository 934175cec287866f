// The built plug-in module, loaded once per test program through the same
// loader the tools use.
#pragma once

#include "plugin_module.h"

// The loaded module; the test program fails at the first use if it cannot load.
const PluginModule& moduleUnderTest();
