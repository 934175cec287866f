// Forced into the Windows test programs: the module paths they are built
// with (DVQ_BUILT_..._PATH) give way to the environment's
// DVQ_TEST_VST2_MODULE, DVQ_TEST_CLAP_MODULE, DVQ_TEST_VST3_BUNDLE and
// DVQ_TEST_VST3_BINARY (Windows paths), so that the same tests run on modules
// installed elsewhere.
#pragma once

#include <cstdlib>

inline const char* dvqModulePath(const char* variable, const char* built) {
    const char* named = std::getenv(variable);
    return named != nullptr && *named != '\0' ? named : built;
}

#ifdef DVQ_BUILT_MODULE_PATH
#define DVQ_MODULE_PATH dvqModulePath("DVQ_TEST_VST2_MODULE", DVQ_BUILT_MODULE_PATH)
#endif
#ifdef DVQ_BUILT_CLAP_MODULE_PATH
#define DVQ_CLAP_MODULE_PATH dvqModulePath("DVQ_TEST_CLAP_MODULE", DVQ_BUILT_CLAP_MODULE_PATH)
#endif
#ifdef DVQ_BUILT_VST3_MODULE_PATH
#define DVQ_VST3_MODULE_PATH dvqModulePath("DVQ_TEST_VST3_BUNDLE", DVQ_BUILT_VST3_MODULE_PATH)
#endif
#ifdef DVQ_BUILT_VST3_BINARY_PATH
#define DVQ_VST3_BINARY_PATH dvqModulePath("DVQ_TEST_VST3_BINARY", DVQ_BUILT_VST3_BINARY_PATH)
#endif
