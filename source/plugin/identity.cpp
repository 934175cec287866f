#include "plugin/identity.h"

namespace dvq {

#define DVQ_TEXT(x) #x
#define DVQ_VERSION_TEXT(major, minor, patch) DVQ_TEXT(major) "." DVQ_TEXT(minor) "." DVQ_TEXT(patch)

const char kPluginName[] = "Gmk-5804-DVQ";
const char kVendorName[] = "Gmk";
const char kVersionText[] = DVQ_VERSION_TEXT(DVQ_VERSION_MAJOR, DVQ_VERSION_MINOR, DVQ_VERSION_PATCH);
const int kVersionNumber = DVQ_VERSION_MAJOR * 1000 + DVQ_VERSION_MINOR * 100 + DVQ_VERSION_PATCH;
const int kVersionMajor = DVQ_VERSION_MAJOR;
const int kVersionMinor = DVQ_VERSION_MINOR;
const int kVersionPatch = DVQ_VERSION_PATCH;

}  // namespace dvq
