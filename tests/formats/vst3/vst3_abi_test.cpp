// The VST 3 interface's ids, strings, numbers and vtable shapes against the
// values its public headers give; the record layouts are checked where they
// are declared.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "formats/vst3/vst3_abi.h"

namespace {

using namespace vst3;

std::string hex(const char* bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The bytes a host of this platform expects for the four numbers, built the
// way each side builds them: a COM GUID record on Windows, big-endian
// elsewhere.
std::string expectedBytes(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
    char bytes[16];
#if defined(_WIN32)
    struct {
        std::uint32_t data1;
        std::uint16_t data2;
        std::uint16_t data3;
        std::uint8_t data4[8];
    } guid{l1, static_cast<std::uint16_t>(l2 >> 16), static_cast<std::uint16_t>(l2 & 0xFFFF), {}};
    for (int i = 0; i < 4; ++i) {
        guid.data4[i] = static_cast<std::uint8_t>(l3 >> (24 - 8 * i));
        guid.data4[4 + i] = static_cast<std::uint8_t>(l4 >> (24 - 8 * i));
    }
    static_assert(sizeof guid == 16, "GUID record");
    std::memcpy(bytes, &guid, 16);
#else
    const uint32 longs[4] = {l1, l2, l3, l4};
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<char>(longs[i / 4] >> (24 - 8 * (i % 4)));
#endif
    return hex(bytes);
}

struct IdCase {
    const char* name;
    const Uid& id;
    uint32 l1, l2, l3, l4;
};

// The numbers as the interface's headers declare them.
const IdCase kIds[] = {
    {"FUnknown", FUnknown::iid, 0x00000000, 0x00000000, 0xC0000000, 0x00000046},
    {"IPluginBase", IPluginBase::iid, 0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625},
    {"IPluginFactory", IPluginFactory::iid, 0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F},
    {"IPluginFactory2", IPluginFactory2::iid, 0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB},
    {"IPluginFactory3", IPluginFactory3::iid, 0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931},
    {"IBStream", IBStream::iid, 0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B},
    {"IPlugView", IPlugView::iid, 0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29},
    {"IPlugFrame", IPlugFrame::iid, 0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3},
    {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid, 0x65ED9690, 0x8AC44525, 0x8AADEF7A,
     0x72EA703F},
    {"IEventHandler", Linux::IEventHandler::iid, 0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983},
    {"ITimerHandler", Linux::ITimerHandler::iid, 0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9},
    {"IRunLoop", Linux::IRunLoop::iid, 0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389},
    {"IComponent", IComponent::iid, 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802},
    {"IAudioProcessor", IAudioProcessor::iid, 0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D},
    {"IProcessContextRequirements", IProcessContextRequirements::iid, 0x2A654303, 0xEF764E3D, 0x95B5FE83,
     0x730EF6D0},
    {"IEventList", IEventList::iid, 0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44},
    {"IParamValueQueue", IParamValueQueue::iid, 0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA},
    {"IParameterChanges", IParameterChanges::iid, 0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D},
    {"IComponentHandler", IComponentHandler::iid, 0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6},
    {"IComponentHandler2", IComponentHandler2::iid, 0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC},
    {"IEditController", IEditController::iid, 0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E},
    {"IEditController2", IEditController2::iid, 0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038},
    {"IUnitHandler", IUnitHandler::iid, 0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56},
    {"IUnitInfo", IUnitInfo::iid, 0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1},
    {"IAttributeList", IAttributeList::iid, 0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4},
    {"IMessage", IMessage::iid, 0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613},
    {"IConnectionPoint", IConnectionPoint::iid, 0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1},
    {"IHostApplication", IHostApplication::iid, 0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5},
};

// A host compares the 16 bytes: one in the wrong order and it never finds
// the interface.
TEST(Vst3Abi, InterfaceIdsAreTheInterfaceBytesForThisPlatform) {
    for (const auto& c : kIds) EXPECT_EQ(hex(c.id), expectedBytes(c.l1, c.l2, c.l3, c.l4)) << c.name;
}

TEST(Vst3Abi, InterfaceIdsAreAllDifferent) {
    for (const auto& a : kIds) {
        for (const auto& b : kIds) {
            if (&a != &b) {
                EXPECT_NE(hex(a.id), hex(b.id)) << a.name << " and " << b.name;
            }
        }
    }
}

// Both orders spelled out byte by byte, whichever platform runs the test.
TEST(Vst3Abi, BothByteOrdersOfAnId) {
    const uint32 l1 = 0xE831FF31, l2 = 0xF2D54301, l3 = 0x928EBBEE, l4 = 0x25697802;
    EXPECT_EQ(hex(uidInComOrder(l1, l2, l3, l4)), "31FF31E8D5F20143928EBBEE25697802");
    EXPECT_EQ(hex(uidInPlainOrder(l1, l2, l3, l4)), "E831FF31F2D54301928EBBEE25697802");
    // The base interface is COM's IUnknown on Windows, byte for byte.
    EXPECT_EQ(hex(uidInComOrder(0, 0, 0xC0000000, 0x46)), "0000000000000000C000000000000046");
#if defined(_WIN32)
    EXPECT_EQ(hex(inlineUid(l1, l2, l3, l4)), hex(uidInComOrder(l1, l2, l3, l4)));
#else
    EXPECT_EQ(hex(inlineUid(l1, l2, l3, l4)), hex(uidInPlainOrder(l1, l2, l3, l4)));
#endif
}

TEST(Vst3Abi, SameUidComparesAllSixteenBytes) {
    char copy[16];
    std::memcpy(copy, IComponent::iid.bytes, 16);
    EXPECT_TRUE(sameUid(copy, IComponent::iid));
    EXPECT_FALSE(sameUid(copy, IAudioProcessor::iid));
    EXPECT_FALSE(sameUid(nullptr, IComponent::iid));
    for (int i = 0; i < 16; ++i) {
        char changed[16];
        std::memcpy(changed, copy, 16);
        changed[i] = static_cast<char>(changed[i] ^ 1);
        EXPECT_FALSE(sameUid(changed, IComponent::iid)) << "byte " << i;
    }
}

TEST(Vst3Abi, StringsAreTheInterfaceStrings) {
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {kVstAudioEffectClass, "Audio Module Class"},
        {kVstComponentControllerClass, "Component Controller Class"},
        {PlugType::kFx, "Fx"},
        {PlugType::kFxDynamics, "Fx|Dynamics"},
        {PlugType::kFxMastering, "Fx|Mastering"},
        {PlugType::kFxTools, "Fx|Tools"},
        {PlugType::kInstrument, "Instrument"},
        {PlugType::kMono, "Mono"},
        {PlugType::kStereo, "Stereo"},
        {PlugType::kSurround, "Surround"},
        {ViewType::kEditor, "editor"},
        {kPlatformTypeHWND, "HWND"},
        {kPlatformTypeHIView, "HIView"},
        {kPlatformTypeNSView, "NSView"},
        {kPlatformTypeUIView, "UIView"},
        {kPlatformTypeX11EmbedWindowID, "X11EmbedWindowID"},
        {kVstVersionString, "VST 3.7.13"},
        {kGetFactoryEntryName, "GetPluginFactory"},
        {kModuleEntryName, "ModuleEntry"},
        {kModuleExitName, "ModuleExit"},
        {kInitDllName, "InitDll"},
        {kExitDllName, "ExitDll"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.value, c.expected);
}

// Windows returns COM HRESULTs, other platforms small numbers.
TEST(Vst3Abi, ResultCodesForThisPlatform) {
    const struct {
        const char* name;
        tresult value;
        std::uint32_t windows;
        std::int32_t elsewhere;
    } cases[] = {
        {"kNoInterface", kNoInterface, 0x80004002u, -1},
        {"kResultOk", kResultOk, 0, 0},
        {"kResultTrue", kResultTrue, 0, 0},
        {"kResultFalse", kResultFalse, 1, 1},
        {"kInvalidArgument", kInvalidArgument, 0x80070057u, 2},
        {"kNotImplemented", kNotImplemented, 0x80004001u, 3},
        {"kInternalError", kInternalError, 0x80004005u, 4},
        {"kNotInitialized", kNotInitialized, 0x8000FFFFu, 5},
        {"kOutOfMemory", kOutOfMemory, 0x8007000Eu, 6},
    };
    for (const auto& c : cases) {
#if defined(_WIN32)
        EXPECT_EQ(static_cast<std::uint32_t>(c.value), c.windows) << c.name;
#else
        EXPECT_EQ(c.value, c.elsewhere) << c.name;
#endif
    }
}

TEST(Vst3Abi, NumbersAreTheInterfaceNumbers) {
    const struct {
        const char* name;
        std::int64_t value;
        std::int64_t expected;
    } cases[] = {
        {"kSpeakerL", static_cast<std::int64_t>(kSpeakerL), 1},
        {"kSpeakerR", static_cast<std::int64_t>(kSpeakerR), 2},
        {"kSpeakerM", static_cast<std::int64_t>(kSpeakerM), 1 << 19},
        {"SpeakerArr::kMono", static_cast<std::int64_t>(SpeakerArr::kMono), 1 << 19},
        {"SpeakerArr::kStereo", static_cast<std::int64_t>(SpeakerArr::kStereo), 3},
        {"mono channels", SpeakerArr::getChannelCount(SpeakerArr::kMono), 1},
        {"stereo channels", SpeakerArr::getChannelCount(SpeakerArr::kStereo), 2},
        {"empty channels", SpeakerArr::getChannelCount(SpeakerArr::kEmpty), 0},
        {"kNoFlags", PFactoryInfo::kNoFlags, 0},
        {"kClassesDiscardable", PFactoryInfo::kClassesDiscardable, 1},
        {"kLicenseCheck", PFactoryInfo::kLicenseCheck, 2},
        {"kComponentNonDiscardable", PFactoryInfo::kComponentNonDiscardable, 8},
        {"kUnicode", PFactoryInfo::kUnicode, 16},
        {"kDefaultFactoryFlags", kDefaultFactoryFlags, 16},
        {"kManyInstances", PClassInfo::kManyInstances, 0x7FFFFFFF},
        {"kDistributable", kDistributable, 1},
        {"kSimpleModeSupported", kSimpleModeSupported, 2},
        {"kAudio", kAudio, 0},
        {"kEvent", kEvent, 1},
        {"kInput", kInput, 0},
        {"kOutput", kOutput, 1},
        {"kMain", kMain, 0},
        {"kAux", kAux, 1},
        {"kDefaultActive", BusInfo::kDefaultActive, 1},
        {"kSimple", kSimple, 0},
        {"kAdvanced", kAdvanced, 1},
        {"kOfflineProcessing", kOfflineProcessing, 2},
        {"kSample32", kSample32, 0},
        {"kSample64", kSample64, 1},
        {"kRealtime", kRealtime, 0},
        {"kPrefetch", kPrefetch, 1},
        {"kOffline", kOffline, 2},
        {"kNoTail", kNoTail, 0},
        {"kInfiniteTail", kInfiniteTail, 0xFFFFFFFFll},
        {"kRootUnitId", kRootUnitId, 0},
        {"kNoParentUnitId", kNoParentUnitId, -1},
        {"kNoProgramListId", kNoProgramListId, -1},
        {"kNoParamId", kNoParamId, 0xFFFFFFFFll},
        {"kMaxParamId", kMaxParamId, 0x7FFFFFFF},
        {"kCanAutomate", ParameterInfo::kCanAutomate, 1},
        {"kIsReadOnly", ParameterInfo::kIsReadOnly, 2},
        {"kIsWrapAround", ParameterInfo::kIsWrapAround, 4},
        {"kIsList", ParameterInfo::kIsList, 8},
        {"kIsHidden", ParameterInfo::kIsHidden, 16},
        {"kIsProgramChange", ParameterInfo::kIsProgramChange, 1 << 15},
        {"kIsBypass", ParameterInfo::kIsBypass, 1 << 16},
        {"kReloadComponent", kReloadComponent, 1},
        {"kIoChanged", kIoChanged, 2},
        {"kParamValuesChanged", kParamValuesChanged, 4},
        {"kLatencyChanged", kLatencyChanged, 8},
        {"kParamTitlesChanged", kParamTitlesChanged, 16},
        {"kIBSeekSet", IBStream::kIBSeekSet, 0},
        {"kIBSeekCur", IBStream::kIBSeekCur, 1},
        {"kIBSeekEnd", IBStream::kIBSeekEnd, 2},
        {"kPlaying", ProcessContext::kPlaying, 2},
        {"kSystemTimeValid", ProcessContext::kSystemTimeValid, 1 << 8},
        {"kProjectTimeMusicValid", ProcessContext::kProjectTimeMusicValid, 1 << 9},
        {"kTempoValid", ProcessContext::kTempoValid, 1 << 10},
        {"kContTimeValid", ProcessContext::kContTimeValid, 1 << 17},
        {"kNeedTempo", IProcessContextRequirements::kNeedTempo, 1 << 6},
        {"kNeedTransportState", IProcessContextRequirements::kNeedTransportState, 1 << 10},
        {"kLinearMode", kLinearMode, 2},
        {"kMaxInt32", kMaxInt32, 0x7FFFFFFF},
        {"kMaxInt32u", kMaxInt32u, 0xFFFFFFFFll},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// GCC's pointer to a virtual member function holds 1 + the function's byte
// offset in the vtable: the slot a host calls.
template <typename MemberFunction>
std::ptrdiff_t slotOf(MemberFunction f) {
    static_assert(sizeof f == 2 * sizeof(std::ptrdiff_t), "GCC's member function pointer");
    std::ptrdiff_t words[2];
    std::memcpy(words, &f, sizeof words);
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(Vst3Abi, FunctionsSitInTheInterfaceVtableSlots) {
    const struct {
        const char* name;
        std::ptrdiff_t slot;
        std::ptrdiff_t expected;
    } cases[] = {
        {"queryInterface", slotOf(&FUnknown::queryInterface), 0},
        {"addRef", slotOf(&FUnknown::addRef), 1},
        {"release", slotOf(&FUnknown::release), 2},
        {"IPluginBase::initialize", slotOf(&IPluginBase::initialize), 3},
        {"IPluginBase::terminate", slotOf(&IPluginBase::terminate), 4},
        {"getFactoryInfo", slotOf(&IPluginFactory::getFactoryInfo), 3},
        {"countClasses", slotOf(&IPluginFactory::countClasses), 4},
        {"getClassInfo", slotOf(&IPluginFactory::getClassInfo), 5},
        {"IPluginFactory::createInstance", slotOf(&IPluginFactory::createInstance), 6},
        {"getClassInfo2", slotOf(&IPluginFactory2::getClassInfo2), 7},
        {"getClassInfoUnicode", slotOf(&IPluginFactory3::getClassInfoUnicode), 8},
        {"setHostContext", slotOf(&IPluginFactory3::setHostContext), 9},
        {"IBStream::read", slotOf(&IBStream::read), 3},
        {"IBStream::tell", slotOf(&IBStream::tell), 6},
        {"getControllerClassId", slotOf(&IComponent::getControllerClassId), 5},
        {"setIoMode", slotOf(&IComponent::setIoMode), 6},
        {"getBusCount", slotOf(&IComponent::getBusCount), 7},
        {"getBusInfo", slotOf(&IComponent::getBusInfo), 8},
        {"getRoutingInfo", slotOf(&IComponent::getRoutingInfo), 9},
        {"activateBus", slotOf(&IComponent::activateBus), 10},
        {"setActive", slotOf(&IComponent::setActive), 11},
        {"IComponent::setState", slotOf(&IComponent::setState), 12},
        {"IComponent::getState", slotOf(&IComponent::getState), 13},
        {"setBusArrangements", slotOf(&IAudioProcessor::setBusArrangements), 3},
        {"getBusArrangement", slotOf(&IAudioProcessor::getBusArrangement), 4},
        {"canProcessSampleSize", slotOf(&IAudioProcessor::canProcessSampleSize), 5},
        {"getLatencySamples", slotOf(&IAudioProcessor::getLatencySamples), 6},
        {"setupProcessing", slotOf(&IAudioProcessor::setupProcessing), 7},
        {"setProcessing", slotOf(&IAudioProcessor::setProcessing), 8},
        {"process", slotOf(&IAudioProcessor::process), 9},
        {"getTailSamples", slotOf(&IAudioProcessor::getTailSamples), 10},
        {"getProcessContextRequirements", slotOf(&IProcessContextRequirements::getProcessContextRequirements), 3},
        {"setComponentState", slotOf(&IEditController::setComponentState), 5},
        {"IEditController::setState", slotOf(&IEditController::setState), 6},
        {"IEditController::getState", slotOf(&IEditController::getState), 7},
        {"IEditController::getParameterCount", slotOf(&IEditController::getParameterCount), 8},
        {"getParameterInfo", slotOf(&IEditController::getParameterInfo), 9},
        {"getParamStringByValue", slotOf(&IEditController::getParamStringByValue), 10},
        {"getParamValueByString", slotOf(&IEditController::getParamValueByString), 11},
        {"normalizedParamToPlain", slotOf(&IEditController::normalizedParamToPlain), 12},
        {"plainParamToNormalized", slotOf(&IEditController::plainParamToNormalized), 13},
        {"getParamNormalized", slotOf(&IEditController::getParamNormalized), 14},
        {"setParamNormalized", slotOf(&IEditController::setParamNormalized), 15},
        {"setComponentHandler", slotOf(&IEditController::setComponentHandler), 16},
        {"createView", slotOf(&IEditController::createView), 17},
        {"openAboutBox", slotOf(&IEditController2::openAboutBox), 5},
        {"performEdit", slotOf(&IComponentHandler::performEdit), 4},
        {"restartComponent", slotOf(&IComponentHandler::restartComponent), 6},
        {"finishGroupEdit", slotOf(&IComponentHandler2::finishGroupEdit), 6},
        {"isPlatformTypeSupported", slotOf(&IPlugView::isPlatformTypeSupported), 3},
        {"attached", slotOf(&IPlugView::attached), 4},
        {"removed", slotOf(&IPlugView::removed), 5},
        {"onWheel", slotOf(&IPlugView::onWheel), 6},
        {"onKeyDown", slotOf(&IPlugView::onKeyDown), 7},
        {"onKeyUp", slotOf(&IPlugView::onKeyUp), 8},
        {"getSize", slotOf(&IPlugView::getSize), 9},
        {"onSize", slotOf(&IPlugView::onSize), 10},
        {"onFocus", slotOf(&IPlugView::onFocus), 11},
        {"setFrame", slotOf(&IPlugView::setFrame), 12},
        {"canResize", slotOf(&IPlugView::canResize), 13},
        {"checkSizeConstraint", slotOf(&IPlugView::checkSizeConstraint), 14},
        {"resizeView", slotOf(&IPlugFrame::resizeView), 3},
        {"setContentScaleFactor", slotOf(&IPlugViewContentScaleSupport::setContentScaleFactor), 3},
        {"onFDIsSet", slotOf(&Linux::IEventHandler::onFDIsSet), 3},
        {"onTimer", slotOf(&Linux::ITimerHandler::onTimer), 3},
        {"registerTimer", slotOf(&Linux::IRunLoop::registerTimer), 5},
        {"unregisterTimer", slotOf(&Linux::IRunLoop::unregisterTimer), 6},
        {"getEvent", slotOf(&IEventList::getEvent), 4},
        {"getPoint", slotOf(&IParamValueQueue::getPoint), 5},
        {"addParameterData", slotOf(&IParameterChanges::addParameterData), 5},
        {"getUnitCount", slotOf(&IUnitInfo::getUnitCount), 3},
        {"getProgramListInfo", slotOf(&IUnitInfo::getProgramListInfo), 6},
        {"getSelectedUnit", slotOf(&IUnitInfo::getSelectedUnit), 11},
        {"setUnitProgramData", slotOf(&IUnitInfo::setUnitProgramData), 14},
        {"getBinary", slotOf(&IAttributeList::getBinary), 10},
        {"getAttributes", slotOf(&IMessage::getAttributes), 5},
        {"notify", slotOf(&IConnectionPoint::notify), 5},
        {"getName", slotOf(&IHostApplication::getName), 3},
        {"IHostApplication::createInstance", slotOf(&IHostApplication::createInstance), 4},
    };
    for (const auto& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}
#endif

// A handler object of ours, called the way a host written in C (or built by
// another compiler) calls it: each slot as a plain function whose first
// argument is the object, in the interface's calling convention. Had the
// convention not reached the member functions, 32-bit Windows would pass the
// object in a register and these calls would see the wrong arguments.
class RecordingHandler : public IComponentHandler {
public:
    tresult VST3CALL queryInterface(const TUID iid, void** obj) override {
        if (sameUid(iid, FUnknown::iid) || sameUid(iid, IComponentHandler::iid)) {
            *obj = this;
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 VST3CALL addRef() override { return ++refs; }
    uint32 VST3CALL release() override { return --refs; }
    tresult VST3CALL beginEdit(ParamID id) override {
        began = id;
        return kResultOk;
    }
    tresult VST3CALL performEdit(ParamID id, ParamValue value) override {
        performed = id;
        performedValue = value;
        return kResultOk;
    }
    tresult VST3CALL endEdit(ParamID id) override {
        ended = id;
        return kResultFalse;
    }
    tresult VST3CALL restartComponent(int32 flags) override {
        restartFlags = flags;
        return kNotImplemented;
    }

    uint32 refs = 1;
    ParamID began = 0, performed = 0, ended = 0;
    ParamValue performedValue = 0;
    int32 restartFlags = 0;
};

template <typename Function>
Function slot(void* object, int index) {
    void** vtable = *static_cast<void***>(object);
    return reinterpret_cast<Function>(vtable[index]);
}

TEST(Vst3Abi, ObjectsAnswerCallsMadeThroughTheirVtableSlots) {
    RecordingHandler handler;
    void* self = static_cast<IComponentHandler*>(&handler);

    using QueryInterface = tresult(VST3CALL*)(void*, const char*, void**);
    using Count = uint32(VST3CALL*)(void*);
    using WithId = tresult(VST3CALL*)(void*, ParamID);
    using WithIdAndValue = tresult(VST3CALL*)(void*, ParamID, ParamValue);
    using WithFlags = tresult(VST3CALL*)(void*, int32);

    void* answer = nullptr;
    EXPECT_EQ(slot<QueryInterface>(self, 0)(self, IComponentHandler::iid, &answer), kResultOk);
    EXPECT_EQ(answer, self);
    EXPECT_EQ(slot<QueryInterface>(self, 0)(self, IEditController::iid, &answer), kNoInterface);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(slot<Count>(self, 1)(self), 3u);
    EXPECT_EQ(slot<Count>(self, 2)(self), 2u);

    EXPECT_EQ(slot<WithId>(self, 3)(self, 7), kResultOk);
    EXPECT_EQ(slot<WithIdAndValue>(self, 4)(self, 8, 0.625), kResultOk);
    EXPECT_EQ(slot<WithId>(self, 5)(self, 9), kResultFalse);
    EXPECT_EQ(slot<WithFlags>(self, 6)(self, kLatencyChanged | kParamValuesChanged), kNotImplemented);

    EXPECT_EQ(handler.began, 7u);
    EXPECT_EQ(handler.performed, 8u);
    EXPECT_EQ(handler.performedValue, 0.625);
    EXPECT_EQ(handler.ended, 9u);
    EXPECT_EQ(handler.restartFlags, kLatencyChanged | kParamValuesChanged);
}

// A float argument too: the host's content scale factor in its slot.
TEST(Vst3Abi, AScaleFactorArrivesThroughItsVtableSlot) {
    class ScaleRecorder : public IPlugViewContentScaleSupport {
    public:
        tresult VST3CALL queryInterface(const TUID, void** obj) override {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 VST3CALL addRef() override { return 2; }
        uint32 VST3CALL release() override { return 1; }
        tresult VST3CALL setContentScaleFactor(ScaleFactor factor) override {
            received = factor;
            return kResultFalse;
        }
        float received = 0.0f;
    } recorder;
    void* self = static_cast<IPlugViewContentScaleSupport*>(&recorder);
    using SetFactor = tresult(VST3CALL*)(void*, float);
    EXPECT_EQ(slot<SetFactor>(self, 3)(self, 1.25f), kResultFalse);
    EXPECT_EQ(recorder.received, 1.25f);
}

}  // namespace
