// A host that scans its LV2 plug-ins loads the modules, may make an
// instance and unloads them again, maybe many times in one session: each
// cycle must give back what it took, for the plug-in and for its UI.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <malloc.h>

#include <cstdio>
#include <functional>

namespace {

void loadUseAndUnload(const char* path, const std::function<void(void*)>& use) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    use(module);
    ASSERT_EQ(dlclose(module), 0);
    ASSERT_EQ(dlopen(path, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
}

void instantiateThePlugin(void* module) {
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LV2_Descriptor* descriptor = entry(0);
    ASSERT_NE(descriptor, nullptr);
    const LV2_Feature* none[] = {nullptr};
    LV2_Handle instance = descriptor->instantiate(descriptor, 48000.0, DVQ_LV2_BUNDLE_DIR, none);
    ASSERT_NE(instance, nullptr);
    descriptor->cleanup(instance);
}

void askTheUi(void* module) {
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry(0), nullptr);
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

TEST(Lv2ModuleReload, ScanningLoadsAndUnloadsLoseNoMemory) {
    struct Case {
        const char* name;
        const char* path;
        std::function<void(void*)> use;
    };
    const Case cases[] = {{"plug-in", DVQ_LV2_MODULE_PATH, instantiateThePlugin}, {"UI", DVQ_LV2_UI_MODULE_PATH, askTheUi}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kScans = 100;
        for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(loadUseAndUnload(c.path, c.use));  // the loader's first use
        const std::size_t before = heapInUse();
        for (int i = 0; i < kScans; ++i) ASSERT_NO_FATAL_FAILURE(loadUseAndUnload(c.path, c.use));
        const double perScan = (static_cast<double>(heapInUse()) - static_cast<double>(before)) / kScans;
        std::printf("%s: %.0f bytes of heap growth per scan\n", c.name, perScan);
        // A few hundred bytes of slack for the allocator's own bookkeeping.
        EXPECT_LT(perScan, 1024.0);
    }
}

}  // namespace
