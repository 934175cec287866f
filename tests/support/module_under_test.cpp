#include "module_under_test.h"

#include <cstdio>
#include <cstdlib>

const PluginModule& moduleUnderTest() {
    static PluginModule module;
    if (!module.isLoaded() && !module.load(DVQ_MODULE_PATH)) {
        std::fprintf(stderr, "cannot load the module under test: %s\n", module.error().c_str());
        std::abort();
    }
    return module;
}
