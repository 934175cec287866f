// The module's exports: GetPluginFactory, and the load and unload hooks
// (ModuleEntry and ModuleExit on Linux, InitDll and ExitDll on Windows). The
// factory makes the processor and the controller; no call lets an
// exception through.
#include <cstring>

#include "editor/window_systems/module_instance.h"
#include "formats/vst3/vst3_abi.h"
#include "formats/vst3/vst3_controller.h"
#include "plugin/entry_guard.h"
#include "formats/vst3/vst3_identity.h"
#include "formats/vst3/vst3_processor.h"
#include "formats/vst3/vst3_strings.h"

#if defined(_WIN32)
#include <windows.h>
#define DVQ_EXPORT extern "C"
#else
#define DVQ_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using namespace vst3;
using dvq::Vst3Controller;
using dvq::Vst3Processor;

void copyText(char* target, std::size_t capacity, const char* text) {
    std::strncpy(target, text, capacity - 1);
    target[capacity - 1] = '\0';
}

struct ClassDescription {
    const Uid* id;
    const char* category;
    const char* subCategories;
};
const ClassDescription kClasses[2] = {{&dvq::kVst3ProcessorId, kVstAudioEffectClass, PlugType::kFxDynamics},
                                      {&dvq::kVst3ControllerId, kVstComponentControllerClass, ""}};

// The one factory of the module, alive as long as the module: its count
// changes nothing.
class Factory final : public IPluginFactory3 {
public:
    tresult VST3CALL queryInterface(const TUID iid, void** object) override {
        if (!object) return kInvalidArgument;
        if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginFactory::iid) || sameUid(iid, IPluginFactory2::iid) ||
            sameUid(iid, IPluginFactory3::iid)) {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 VST3CALL addRef() override { return 1; }
    uint32 VST3CALL release() override { return 1; }

    tresult VST3CALL getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        *info = PFactoryInfo{};
        copyText(info->vendor, sizeof info->vendor, dvq::kVst3Vendor);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 VST3CALL countClasses() override { return 2; }
    tresult VST3CALL getClassInfo(int32 index, PClassInfo* info) override {
        if (index < 0 || index > 1 || !info) return kInvalidArgument;
        *info = PClassInfo{};
        std::memcpy(info->cid, kClasses[index].id->bytes, 16);
        info->cardinality = PClassInfo::kManyInstances;
        copyText(info->category, sizeof info->category, kClasses[index].category);
        copyText(info->name, sizeof info->name, dvq::kVst3Name);
        return kResultOk;
    }
    tresult VST3CALL getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index < 0 || index > 1 || !info) return kInvalidArgument;
        *info = PClassInfo2{};
        std::memcpy(info->cid, kClasses[index].id->bytes, 16);
        info->cardinality = PClassInfo::kManyInstances;
        copyText(info->category, sizeof info->category, kClasses[index].category);
        copyText(info->name, sizeof info->name, dvq::kVst3Name);
        copyText(info->subCategories, sizeof info->subCategories, kClasses[index].subCategories);
        copyText(info->vendor, sizeof info->vendor, dvq::kVst3Vendor);
        copyText(info->version, sizeof info->version, dvq::kVst3Version);
        copyText(info->sdkVersion, sizeof info->sdkVersion, kVstVersionString);
        return kResultOk;
    }
    tresult VST3CALL getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (index < 0 || index > 1 || !info) return kInvalidArgument;
        *info = PClassInfoW{};
        std::memcpy(info->cid, kClasses[index].id->bytes, 16);
        info->cardinality = PClassInfo::kManyInstances;
        copyText(info->category, sizeof info->category, kClasses[index].category);
        dvq::toVst3String(dvq::kVst3Name, info->name, PClassInfo::kNameSize);
        copyText(info->subCategories, sizeof info->subCategories, kClasses[index].subCategories);
        dvq::toVst3String(dvq::kVst3Vendor, info->vendor, PClassInfoW::kVendorSize);
        dvq::toVst3String(dvq::kVst3Version, info->version, PClassInfoW::kVersionSize);
        dvq::toVst3String(kVstVersionString, info->sdkVersion, PClassInfoW::kVersionSize);
        return kResultOk;
    }
    tresult VST3CALL setHostContext(FUnknown*) override { return kResultOk; }

    tresult VST3CALL createInstance(FIDString classId, FIDString interfaceId, void** object) override {
        if (!object) return kInvalidArgument;
        *object = nullptr;
        return dvq::guardedEntry<tresult>(kOutOfMemory, [&]() -> tresult {
            FUnknown* made = nullptr;
            if (sameUid(classId, dvq::kVst3ProcessorId))
                made = static_cast<IComponent*>(new Vst3Processor());
            else if (sameUid(classId, dvq::kVst3ControllerId))
                made = static_cast<IEditController*>(new Vst3Controller());
            else
                return kNoInterface;
            const tresult answer = made->queryInterface(interfaceId, object);
            made->release();  // the reference the caller asked for, or none
            return answer;
        });
    }
};

Factory factory;

}  // namespace

DVQ_EXPORT IPluginFactory* VST3CALL GetPluginFactory() { return &factory; }

#if defined(_WIN32)
DVQ_EXPORT bool InitDll() { return true; }
DVQ_EXPORT bool ExitDll() { return true; }

// The editor loads its window class and bitmaps through the module's handle.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    dvq::moduleInstance = instance;
    return TRUE;
}
#else
DVQ_EXPORT bool ModuleEntry(void*) { return true; }
DVQ_EXPORT bool ModuleExit() { return true; }
#endif
