// Who the plug-in says it is, in every format and tool: its name, its maker
// and its version, which comes from the project's version in the build.
#pragma once

namespace dvq {

extern const char kPluginName[];   // also the product
extern const char kVendorName[];
extern const char kVersionText[];  // "major.minor.patch"
// The version as one number: major * 1000 + minor * 100 + patch (1.0.0 is 1000).
extern const int kVersionNumber;
extern const int kVersionMajor, kVersionMinor, kVersionPatch;

}  // namespace dvq
