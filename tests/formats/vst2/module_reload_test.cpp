// A host that scans its plug-ins loads each module, asks an instance who it
// is and unloads the module again, maybe many times in one session: each
// cycle must give back what it took.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>

#include "formats/vst2/vst2_abi.h"

namespace {

VstIntPtr VSTCALLBACK scanningHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// One scan: load, create an instance, ask its name, delete it, unload.
void scanOnce() {
    void* module = dlopen(DVQ_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = reinterpret_cast<AEffect*(VSTCALLBACK*)(audioMasterCallback)>(dlsym(module, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    AEffect* effect = entry(scanningHost);
    ASSERT_NE(effect, nullptr);
    char name[64] = {};
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effGetEffectName, 0, 0, name, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    ASSERT_EQ(dlclose(module), 0);
    ASSERT_EQ(dlopen(DVQ_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

TEST(ModuleReload, ScanningLoadsAndUnloadsLoseNoMemory) {
    constexpr int kScans = 100;
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(scanOnce());  // the loader's own first-use allocations
    const std::size_t before = heapInUse();
    for (int i = 0; i < kScans; ++i) ASSERT_NO_FATAL_FAILURE(scanOnce());
    const std::size_t after = heapInUse();
    const double perScan = (static_cast<double>(after) - static_cast<double>(before)) / kScans;
    std::printf("heap growth over %d scans: %zd bytes, %.0f per scan\n", kScans,
                static_cast<std::ptrdiff_t>(after - before), perScan);
    RecordProperty("bytes_per_scan", static_cast<int>(perScan));
    // A few hundred bytes of slack for the allocator's own bookkeeping.
    EXPECT_LT(perScan, 1024.0);
}

}  // namespace
