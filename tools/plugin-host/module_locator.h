// Where the tools find the plug-in when no module is named, and how a module
// argument is turned into a path for the loader.
#pragma once

#include <string>

// The plug-in module's file name on this platform.
extern const char* const kModuleFileName;

// The first existing one of: the installed module beside the tool
// (BIN/../lib/vst), the build tree's (build/tools/TOOL/../../source), then
// ~/.vst, /usr/local/lib/vst and /usr/lib/vst. If none exists, the first of
// these, so that the error names where it was looked for.
std::string defaultModulePath();

// A module named on the command line is a file, never a library name for the
// loader's search: "Module.so" becomes "./Module.so" (and "" becomes "./",
// which the loader refuses, instead of the program itself).
std::string modulePathArgument(const std::string& argument);
