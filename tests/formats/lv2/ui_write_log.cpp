// Preloaded into an LV2 host that embeds UIs through libsuil: every value a
// plug-in UI writes with the host's write function goes, as the line
// "PORT VALUE", to the file DVQ_UI_WRITE_LOG names, and on to the host.
// The host keeps what the UI wrote to itself; this shows what reached it.
#include <dlfcn.h>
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
