// Preloaded into an LV2 host that embeds UIs through libsuil: every value a
// plug-in UI writes with the host's write function goes, as the line
// "PORT VALUE", to the file DVQ_UI_WRITE_LOG names, and on to the host.
// The host keeps what the UI wrote to itself; this shows what reached it.
// The ui:scaleFactor the host gives the UI at instantiate, if any, goes as
// the line "scaleFactor VALUE" to the file DVQ_UI_OPTIONS_LOG names.
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// libsuil's public C interface, as its header declares it.
using Controller = void*;
using WriteFunction = void (*)(Controller, std::uint32_t portIndex, std::uint32_t bufferSize, std::uint32_t protocol,
                               const void* buffer);
using IndexFunction = std::uint32_t (*)(Controller, const char* symbol);
using SubscribeFunction = std::uint32_t (*)(Controller, std::uint32_t, std::uint32_t, const void* const*);
using HostNew = void* (*)(WriteFunction, IndexFunction, SubscribeFunction, SubscribeFunction);
using InstanceNew = void* (*)(void* host, Controller, const char* containerType, const char* pluginUri,
                              const char* uiUri, const char* uiType, const char* bundlePath, const char* binaryPath,
                              const LV2_Feature* const* features);

WriteFunction hostWrite = nullptr;
int logFile = -1;

void loggingWrite(Controller controller, std::uint32_t portIndex, std::uint32_t bufferSize, std::uint32_t protocol,
                  const void* buffer) {
    if (logFile >= 0) {
        char line[96];
        int length = 0;
        if (protocol == 0 && bufferSize == sizeof(float) && buffer) {
            float value = 0.0f;
            std::memcpy(&value, buffer, sizeof value);
            length = std::snprintf(line, sizeof line, "%u %.9g\n", portIndex, static_cast<double>(value));
        } else {
            length = std::snprintf(line, sizeof line, "%u protocol %u size %u\n", portIndex, protocol, bufferSize);
        }
        // One write per line, so that a reader never sees half of one.
        if (length > 0 && write(logFile, line, static_cast<std::size_t>(length)) != length) {
            // Nothing to do: the test then misses the line and says so.
        }
    }
    if (hostWrite) hostWrite(controller, portIndex, bufferSize, protocol, buffer);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* suil_host_new(WriteFunction write, IndexFunction index,
                                                                      SubscribeFunction subscribe,
                                                                      SubscribeFunction unsubscribe) {
    static const HostNew real = reinterpret_cast<HostNew>(dlsym(RTLD_NEXT, "suil_host_new"));
    if (!real) return nullptr;
    if (const char* path = std::getenv("DVQ_UI_WRITE_LOG"); path && logFile < 0)
        logFile = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    hostWrite = write;
    return real(write ? loggingWrite : nullptr, index, subscribe, unsubscribe);
}

namespace {

const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features && features[i]; ++i)
        if (features[i]->URI && std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
    return nullptr;
}

// The scale factor among the host's options, found through the host's map.
void logScaleFactor(const LV2_Feature* const* features) {
    const char* path = std::getenv("DVQ_UI_OPTIONS_LOG");
    const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
    if (!path || !map) return;
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) return;
    const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID floatType = map->map(map->handle, "http://lv2plug.in/ns/ext/atom#Float");
    char line[64];
    int length = std::snprintf(line, sizeof line, "options %s\n", options ? "given" : "none");
    for (const LV2_Options_Option* o = options; o && (o->key != 0 || o->value != nullptr); ++o) {
        if (o->key != key) continue;
        float value = 0.0f;
        if (o->type == floatType && o->size == sizeof value && o->value) std::memcpy(&value, o->value, sizeof value);
        length = std::snprintf(line, sizeof line, "scaleFactor %.9g\n", static_cast<double>(value));
    }
    if (length > 0 && write(file, line, static_cast<std::size_t>(length)) != length) {
        // Nothing to do: the test then misses the line and says so.
    }
    close(file);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* suil_instance_new(
    void* host, Controller controller, const char* containerType, const char* pluginUri, const char* uiUri,
    const char* uiType, const char* bundlePath, const char* binaryPath, const LV2_Feature* const* features) {
    static const InstanceNew real = reinterpret_cast<InstanceNew>(dlsym(RTLD_NEXT, "suil_instance_new"));
    if (!real) return nullptr;
    logScaleFactor(features);
    return real(host, controller, containerType, pluginUri, uiUri, uiType, bundlePath, binaryPath, features);
}
