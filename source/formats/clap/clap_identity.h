// Who the CLAP module says it is.
#pragma once

namespace dvq {

constexpr const char* kClapPluginId = "net.gmk-5804-dvq.compressor";
constexpr const char* kClapPresetProviderId = "net.gmk-5804-dvq.factory-programs";

}  // namespace dvq
