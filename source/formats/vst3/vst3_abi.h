// The VST 3 binary interface: the interfaces (abstract classes whose vtables a
// host calls), their 16-byte ids, the records they pass and the numbers they
// use, for an audio effect and the host objects it talks to. Written from the
// interface's published facts; the vtable order, the calling convention, the
// id byte order and the record layouts are the contract, so the layouts are
// checked at compile time for every target we build.
#pragma once

#include <cstddef>
#include <cstdint>

// The interface's PLUGIN_API: __stdcall on 32-bit Windows (the object pointer
// goes on the stack and the callee pops its arguments), the default elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define VST3CALL __stdcall
#else
#define VST3CALL
#endif

// On Windows the interface packs its records to 8 bytes (32-bit) or 16 (64-bit),
// which is what MSVC and MinGW do anyway; elsewhere it keeps the compiler's
// default, so on 32-bit Linux a double or an int64 inside a record is only
// 4-aligned and ProcessSetup, AudioBusBuffers and ProcessContext are smaller.
#if defined(_WIN32)
#if defined(_WIN64)
#pragma pack(push, 16)
#else
#pragma pack(push, 8)
#endif
#endif

namespace vst3 {

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;  // UTF-16 on every platform, unlike wchar_t
using tchar = char16;
using tresult = int32;
using FIDString = const char8*;
using CString = const char8*;

inline constexpr int32 kMaxInt32 = INT32_MAX;
inline constexpr int32 kMinInt32 = INT32_MIN;
inline constexpr uint32 kMaxInt32u = UINT32_MAX;

// Result codes. Windows uses the COM HRESULTs; elsewhere they are small
// numbers. kResultTrue is kResultOk everywhere.
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// ---------------------------------------------------------------------------
// Ids. An interface or class id is written as four 32-bit numbers; the 16
// bytes that travel differ by platform. Windows lays them out as a COM GUID
// (the first number little-endian, the second as two little-endian halves,
// the rest big-endian), every other platform big-endian throughout. The
// printed form (the four numbers in hex) is the same everywhere.

using TUID = char[16];

struct Uid {
    char bytes[16];
    constexpr operator const char*() const { return bytes; }
};
static_assert(sizeof(Uid) == 16, "an id is 16 bytes");

namespace detail {
constexpr char byteOf(uint32 value, int shift) { return static_cast<char>((value >> shift) & 0xFFu); }
}  // namespace detail

constexpr Uid uidInComOrder(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
    using detail::byteOf;
    return Uid{{byteOf(l1, 0), byteOf(l1, 8), byteOf(l1, 16), byteOf(l1, 24),    //
                byteOf(l2, 16), byteOf(l2, 24), byteOf(l2, 0), byteOf(l2, 8),    //
                byteOf(l3, 24), byteOf(l3, 16), byteOf(l3, 8), byteOf(l3, 0),    //
                byteOf(l4, 24), byteOf(l4, 16), byteOf(l4, 8), byteOf(l4, 0)}};
}

constexpr Uid uidInPlainOrder(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
    using detail::byteOf;
    return Uid{{byteOf(l1, 24), byteOf(l1, 16), byteOf(l1, 8), byteOf(l1, 0),    //
                byteOf(l2, 24), byteOf(l2, 16), byteOf(l2, 8), byteOf(l2, 0),    //
                byteOf(l3, 24), byteOf(l3, 16), byteOf(l3, 8), byteOf(l3, 0),    //
                byteOf(l4, 24), byteOf(l4, 16), byteOf(l4, 8), byteOf(l4, 0)}};
}

// The bytes for this platform, as the interface's INLINE_UID gives them.
constexpr Uid inlineUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
#if defined(_WIN32)
    return uidInComOrder(l1, l2, l3, l4);
#else
    return uidInPlainOrder(l1, l2, l3, l4);
#endif
}

// Compares the id a caller passed (16 bytes, no terminator) with one of ours.
constexpr bool sameUid(const char* id, const Uid& uid) {
    if (id == nullptr) return false;
    for (int i = 0; i < 16; ++i)
        if (id[i] != uid.bytes[i]) return false;
    return true;
}

// ---------------------------------------------------------------------------
// The base of every interface. No interface has a virtual destructor: objects
// end through release().

class FUnknown {
public:
    virtual tresult VST3CALL queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 VST3CALL addRef() = 0;
    virtual uint32 VST3CALL release() = 0;
    static constexpr Uid iid = inlineUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

class IPluginBase : public FUnknown {
public:
    virtual tresult VST3CALL initialize(FUnknown* context) = 0;
    virtual tresult VST3CALL terminate() = 0;
    static constexpr Uid iid = inlineUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

// ---------------------------------------------------------------------------
// The factory the module exports.

struct PFactoryInfo {
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,  // no longer honoured by hosts
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };
    enum : int32 { kURLSize = 256, kEmailSize = 128, kNameSize = 64 };

    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;
};

struct PClassInfo {
    enum ClassCardinality : int32 { kManyInstances = 0x7FFFFFFF };
    enum : int32 { kCategorySize = 32, kNameSize = 64 };

    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
};

struct PClassInfo2 {
    enum : int32 { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };

    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char8 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];  // "Fx|Dynamics" and the like
    char8 vendor[kVendorSize];
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};

// PClassInfo2 with UTF-16 names; category and subCategories stay 8-bit.
struct PClassInfoW {
    enum : int32 { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };

    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char16 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char16 vendor[kVendorSize];
    char16 version[kVersionSize];
    char16 sdkVersion[kVersionSize];
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult VST3CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 VST3CALL countClasses() = 0;
    virtual tresult VST3CALL getClassInfo(int32 index, PClassInfo* info) = 0;
    virtual tresult VST3CALL createInstance(FIDString classId, FIDString interfaceId, void** obj) = 0;
    static constexpr Uid iid = inlineUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult VST3CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;
    static constexpr Uid iid = inlineUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult VST3CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult VST3CALL setHostContext(FUnknown* context) = 0;
    static constexpr Uid iid = inlineUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

// The module's exports. GetPluginFactory uses the interface's convention (on
// 32-bit Windows a __stdcall function, which MinGW would export decorated as
// GetPluginFactory@0 unless a .def file names it plainly); the load and unload
// hooks use the plain C convention and return a C++ bool.
using GetFactoryProc = IPluginFactory*(VST3CALL*)();
using ModuleEntryProc = bool (*)(void* sharedLibraryHandle);  // Linux
using ModuleExitProc = bool (*)();                              // Linux
using InitDllProc = bool (*)();                                 // Windows
using ExitDllProc = bool (*)();                                 // Windows
inline constexpr const char* kGetFactoryEntryName = "GetPluginFactory";
inline constexpr const char* kModuleEntryName = "ModuleEntry";
inline constexpr const char* kModuleExitName = "ModuleExit";
inline constexpr const char* kInitDllName = "InitDll";
inline constexpr const char* kExitDllName = "ExitDll";

// ---------------------------------------------------------------------------
// Streams (state saving and loading).

class IBStream : public FUnknown {
public:
    enum IStreamSeekMode : int32 {
        kIBSeekSet = 0,  // from the start
        kIBSeekCur,      // from the current position
        kIBSeekEnd,      // from the end
    };
    virtual tresult VST3CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult VST3CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult VST3CALL seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult VST3CALL tell(int64* pos) = 0;
    static constexpr Uid iid = inlineUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

// ---------------------------------------------------------------------------
// The editor view and, on Linux, the host's run loop.

struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

inline constexpr FIDString kPlatformTypeHWND = "HWND";
inline constexpr FIDString kPlatformTypeHIView = "HIView";
inline constexpr FIDString kPlatformTypeNSView = "NSView";
inline constexpr FIDString kPlatformTypeUIView = "UIView";
// attached() then gets the parent X11 Window id in the void*.
inline constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult VST3CALL isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult VST3CALL attached(void* parent, FIDString type) = 0;
    virtual tresult VST3CALL removed() = 0;
    virtual tresult VST3CALL onWheel(float distance) = 0;
    virtual tresult VST3CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3CALL getSize(ViewRect* size) = 0;
    virtual tresult VST3CALL onSize(ViewRect* newSize) = 0;
    virtual tresult VST3CALL onFocus(TBool state) = 0;
    virtual tresult VST3CALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult VST3CALL canResize() = 0;
    virtual tresult VST3CALL checkSizeConstraint(ViewRect* rect) = 0;
    static constexpr Uid iid = inlineUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

class IPlugFrame : public FUnknown {
public:
    virtual tresult VST3CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;
    static constexpr Uid iid = inlineUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
};

// Asked of the view: the host's content scale factor (2 for 200 %), where the
// view cannot learn it from the window system itself. A view that takes it
// sizes itself by it and asks the frame for that size.
class IPlugViewContentScaleSupport : public FUnknown {
public:
    using ScaleFactor = float;
    virtual tresult VST3CALL setContentScaleFactor(ScaleFactor factor) = 0;
    static constexpr Uid iid = inlineUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
};

// Linux has no common event loop: the host offers one through these (asked of
// the IPlugFrame), and calls the plug-in's handlers on its UI thread.
namespace Linux {
using TimerInterval = uint64;  // milliseconds
using FileDescriptor = int;

class IEventHandler : public FUnknown {
public:
    virtual void VST3CALL onFDIsSet(FileDescriptor fd) = 0;
    static constexpr Uid iid = inlineUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
};

class ITimerHandler : public FUnknown {
public:
    virtual void VST3CALL onTimer() = 0;
    static constexpr Uid iid = inlineUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
};

class IRunLoop : public FUnknown {
public:
    virtual tresult VST3CALL registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult VST3CALL unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult VST3CALL registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult VST3CALL unregisterTimer(ITimerHandler* handler) = 0;
    static constexpr Uid iid = inlineUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
};
}  // namespace Linux

// ---------------------------------------------------------------------------
// Common types of the audio interfaces.

using TChar = char16;
using String128 = TChar[128];
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ParamValue = double;  // normalised, 0 to 1
using ParamID = uint32;     // 0 to 0x7FFFFFFF; the rest belongs to the host
using ProgramListID = int32;
using TQuarterNotes = double;
using TSamples = int64;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;  // one bit per speaker
using Speaker = uint64;

inline constexpr ParamID kNoParamId = 0xFFFFFFFF;
inline constexpr ParamID kMinParamId = 0;
inline constexpr ParamID kMaxParamId = 0x7FFFFFFF;

// The interface version these definitions follow, for PClassInfo2::sdkVersion.
inline constexpr const char* kVstVersionString = "VST 3.7.13";

inline constexpr Speaker kSpeakerL = 1 << 0;
inline constexpr Speaker kSpeakerR = 1 << 1;
inline constexpr Speaker kSpeakerC = 1 << 2;
inline constexpr Speaker kSpeakerLfe = 1 << 3;
inline constexpr Speaker kSpeakerLs = 1 << 4;
inline constexpr Speaker kSpeakerRs = 1 << 5;
inline constexpr Speaker kSpeakerM = 1 << 19;  // mono has a bit of its own, not L

namespace SpeakerArr {
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;

constexpr int32 getChannelCount(SpeakerArrangement arr) {
    int32 count = 0;
    for (; arr != 0; arr &= arr - 1) ++count;
    return count;
}
}  // namespace SpeakerArr

// The class categories in PClassInfo::category.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";

// Values for PClassInfo2::subCategories, joined with '|'.
namespace PlugType {
inline constexpr CString kFx = "Fx";
inline constexpr CString kFxDynamics = "Fx|Dynamics";
inline constexpr CString kFxMastering = "Fx|Mastering";
inline constexpr CString kFxTools = "Fx|Tools";
inline constexpr CString kInstrument = "Instrument";
inline constexpr CString kMono = "Mono";
inline constexpr CString kStereo = "Stereo";
inline constexpr CString kSurround = "Surround";
}  // namespace PlugType

namespace ViewType {
inline constexpr CString kEditor = "editor";
}

inline constexpr int32 kDefaultFactoryFlags = PFactoryInfo::kUnicode;

// PClassInfo2::classFlags of an audio component.
enum ComponentFlags : int32 {
    kDistributable = 1 << 0,
    kSimpleModeSupported = 1 << 1,
};

enum MediaTypes : int32 { kAudio = 0, kEvent, kNumMediaTypes };
enum BusDirections : int32 { kInput = 0, kOutput };
enum BusTypes : int32 { kMain = 0, kAux };
enum IoModes : int32 { kSimple = 0, kAdvanced, kOfflineProcessing };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch, kOffline };

inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = kMaxInt32u;

inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;

// ---------------------------------------------------------------------------
// The processing component.

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
    enum BusFlags : uint32 {
        kDefaultActive = 1 << 0,
        kIsControlVoltage = 1 << 1,
    };
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;  // -1: all channels
};

class IComponent : public IPluginBase {
public:
    virtual tresult VST3CALL getControllerClassId(TUID classId) = 0;
    virtual tresult VST3CALL setIoMode(IoMode mode) = 0;
    virtual int32 VST3CALL getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult VST3CALL getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult VST3CALL getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult VST3CALL activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult VST3CALL setActive(TBool state) = 0;
    virtual tresult VST3CALL setState(IBStream* state) = 0;
    virtual tresult VST3CALL getState(IBStream* state) = 0;
    static constexpr Uid iid = inlineUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;  // bit n set: channel n is all zeros
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct FrameRate {
    enum FrameRateFlags : uint32 { kPullDownRate = 1 << 0, kDropRate = 1 << 1 };
    uint32 framesPerSecond;
    uint32 flags;
};

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct ProcessContext {
    enum StatesAndFlags : uint32 {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18,
    };

    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;  // nanoseconds
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// An effect with no event bus never looks inside an Event; the list's shape
// is all that ProcessData needs.
struct Event;

class IEventList : public FUnknown {
public:
    virtual int32 VST3CALL getEventCount() = 0;
    virtual tresult VST3CALL getEvent(int32 index, Event& e) = 0;
    virtual tresult VST3CALL addEvent(Event& e) = 0;
    static constexpr Uid iid = inlineUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

// One parameter's changes in a block: points of a piecewise-linear curve.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID VST3CALL getParameterId() = 0;
    virtual int32 VST3CALL getPointCount() = 0;
    virtual tresult VST3CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult VST3CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
    static constexpr Uid iid = inlineUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 VST3CALL getParameterCount() = 0;
    virtual IParamValueQueue* VST3CALL getParameterData(int32 index) = 0;
    virtual IParamValueQueue* VST3CALL addParameterData(const ParamID& id, int32& index) = 0;
    static constexpr Uid iid = inlineUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;   // audio input buses
    int32 numOutputs;  // audio output buses
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;  // may be null
    IEventList* inputEvents;                    // may be null
    IEventList* outputEvents;                   // may be null
    ProcessContext* processContext;             // may be null
};

class IAudioProcessor : public FUnknown {
public:
    virtual tresult VST3CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult VST3CALL getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult VST3CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 VST3CALL getLatencySamples() = 0;
    virtual tresult VST3CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult VST3CALL setProcessing(TBool state) = 0;
    virtual tresult VST3CALL process(ProcessData& data) = 0;
    virtual uint32 VST3CALL getTailSamples() = 0;
    static constexpr Uid iid = inlineUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

// Without it a host may leave ProcessContext empty.
class IProcessContextRequirements : public FUnknown {
public:
    enum Flags : uint32 {
        kNeedSystemTime = 1 << 0,
        kNeedContinousTimeSamples = 1 << 1,
        kNeedProjectTimeMusic = 1 << 2,
        kNeedBarPositionMusic = 1 << 3,
        kNeedCycleMusic = 1 << 4,
        kNeedSamplesToNextClock = 1 << 5,
        kNeedTempo = 1 << 6,
        kNeedTimeSignature = 1 << 7,
        kNeedChord = 1 << 8,
        kNeedFrameRate = 1 << 9,
        kNeedTransportState = 1 << 10,
    };
    virtual uint32 VST3CALL getProcessContextRequirements() = 0;
    static constexpr Uid iid = inlineUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
};

// ---------------------------------------------------------------------------
// The edit controller and the host's handler for it.

struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;  // 0: continuous, 1: a switch, n: n + 1 values
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
};

// IComponentHandler::restartComponent's flags.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
    kKeyswitchChanged = 1 << 10,
    kParamIDMappingChanged = 1 << 11,
};

class IComponentHandler : public FUnknown {
public:
    virtual tresult VST3CALL beginEdit(ParamID id) = 0;
    virtual tresult VST3CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult VST3CALL endEdit(ParamID id) = 0;
    virtual tresult VST3CALL restartComponent(int32 flags) = 0;
    static constexpr Uid iid = inlineUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

class IComponentHandler2 : public FUnknown {
public:
    virtual tresult VST3CALL setDirty(TBool state) = 0;
    virtual tresult VST3CALL requestOpenEditor(FIDString name) = 0;
    virtual tresult VST3CALL startGroupEdit() = 0;
    virtual tresult VST3CALL finishGroupEdit() = 0;
    static constexpr Uid iid = inlineUid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
};

class IEditController : public IPluginBase {
public:
    virtual tresult VST3CALL setComponentState(IBStream* state) = 0;
    virtual tresult VST3CALL setState(IBStream* state) = 0;
    virtual tresult VST3CALL getState(IBStream* state) = 0;
    virtual int32 VST3CALL getParameterCount() = 0;
    virtual tresult VST3CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult VST3CALL getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult VST3CALL getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue VST3CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue VST3CALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue VST3CALL getParamNormalized(ParamID id) = 0;
    virtual tresult VST3CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult VST3CALL setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* VST3CALL createView(FIDString name) = 0;
    static constexpr Uid iid = inlineUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

using KnobMode = int32;
enum KnobModes : KnobMode { kCircularMode = 0, kRelativCircularMode, kLinearMode };

class IEditController2 : public FUnknown {
public:
    virtual tresult VST3CALL setKnobMode(KnobMode mode) = 0;
    virtual tresult VST3CALL openHelp(TBool onlyCheck) = 0;
    virtual tresult VST3CALL openAboutBox(TBool onlyCheck) = 0;
    static constexpr Uid iid = inlineUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
};

// ---------------------------------------------------------------------------
// Units and program lists (an effect without programs still reports its root
// unit).

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitHandler : public FUnknown {
public:
    virtual tresult VST3CALL notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult VST3CALL notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
    static constexpr Uid iid = inlineUid(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
};

class IUnitInfo : public FUnknown {
public:
    virtual int32 VST3CALL getUnitCount() = 0;
    virtual tresult VST3CALL getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 VST3CALL getProgramListCount() = 0;
    virtual tresult VST3CALL getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult VST3CALL getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult VST3CALL getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                            String128 attributeValue) = 0;
    virtual tresult VST3CALL hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult VST3CALL getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                 String128 name) = 0;
    virtual UnitID VST3CALL getSelectedUnit() = 0;
    virtual tresult VST3CALL selectUnit(UnitID unitId) = 0;
    virtual tresult VST3CALL getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                          UnitID& unitId) = 0;
    virtual tresult VST3CALL setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
    static constexpr Uid iid = inlineUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

// ---------------------------------------------------------------------------
// Messages between the component and the controller, and the host's own
// interface (passed to initialize()).

class IAttributeList : public FUnknown {
public:
    using AttrID = const char*;
    virtual tresult VST3CALL setInt(AttrID id, int64 value) = 0;
    virtual tresult VST3CALL getInt(AttrID id, int64& value) = 0;
    virtual tresult VST3CALL setFloat(AttrID id, double value) = 0;
    virtual tresult VST3CALL getFloat(AttrID id, double& value) = 0;
    virtual tresult VST3CALL setString(AttrID id, const TChar* string) = 0;
    // sizeInBytes counts bytes, not characters.
    virtual tresult VST3CALL getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult VST3CALL setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    virtual tresult VST3CALL getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
    static constexpr Uid iid = inlineUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
};

class IMessage : public FUnknown {
public:
    virtual FIDString VST3CALL getMessageID() = 0;
    virtual void VST3CALL setMessageID(FIDString id) = 0;
    virtual IAttributeList* VST3CALL getAttributes() = 0;
    static constexpr Uid iid = inlineUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
};

// Some hosts put a proxy between the two connected objects.
class IConnectionPoint : public FUnknown {
public:
    virtual tresult VST3CALL connect(IConnectionPoint* other) = 0;
    virtual tresult VST3CALL disconnect(IConnectionPoint* other) = 0;
    virtual tresult VST3CALL notify(IMessage* message) = 0;
    static constexpr Uid iid = inlineUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
};

class IHostApplication : public FUnknown {
public:
    virtual tresult VST3CALL getName(String128 name) = 0;
    // Creates a host object, such as an IMessage (both ids are IMessage's).
    virtual tresult VST3CALL createInstance(TUID classId, TUID interfaceId, void** obj) = 0;
    static constexpr Uid iid = inlineUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

// ---------------------------------------------------------------------------
// Layouts. "64" is every 64-bit target; 32-bit Windows packs to 8 so its
// doubles and int64s are 8-aligned like the 64-bit ones; 32-bit Linux aligns
// them to 4.

namespace layout {
inline constexpr bool k64 = sizeof(void*) == 8;
#if defined(_WIN32)
inline constexpr bool kWide8 = true;  // 8-byte members 8-aligned
#else
inline constexpr bool kWide8 = k64;
#endif
constexpr std::size_t pick(std::size_t aligned8, std::size_t aligned4) { return kWide8 ? aligned8 : aligned4; }
constexpr std::size_t byPointer(std::size_t on64, std::size_t on32) { return k64 ? on64 : on32; }
}  // namespace layout

static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "a 32- or 64-bit target");
static_assert(sizeof(char16) == 2 && sizeof(TBool) == 1, "basic type sizes");
static_assert(sizeof(TUID) == 16, "TUID is 16 bytes");

static_assert(sizeof(PFactoryInfo) == 452, "PFactoryInfo layout");
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
                  offsetof(PFactoryInfo, flags) == 448,
              "PFactoryInfo layout");

static_assert(sizeof(PClassInfo) == 116, "PClassInfo layout");
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20 &&
                  offsetof(PClassInfo, name) == 52,
              "PClassInfo layout");

static_assert(sizeof(PClassInfo2) == 440, "PClassInfo2 layout");
static_assert(offsetof(PClassInfo2, classFlags) == 116 && offsetof(PClassInfo2, subCategories) == 120 &&
                  offsetof(PClassInfo2, vendor) == 248 && offsetof(PClassInfo2, version) == 312 &&
                  offsetof(PClassInfo2, sdkVersion) == 376,
              "PClassInfo2 layout");

static_assert(sizeof(PClassInfoW) == 696, "PClassInfoW layout");
static_assert(offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
                  offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
                  offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568,
              "PClassInfoW layout");

static_assert(sizeof(ViewRect) == 16 && offsetof(ViewRect, bottom) == 12, "ViewRect layout");
static_assert(sizeof(IPlugViewContentScaleSupport::ScaleFactor) == 4, "the content scale factor is a 32-bit float");

static_assert(sizeof(BusInfo) == 276, "BusInfo layout");
static_assert(offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272,
              "BusInfo layout");

static_assert(sizeof(RoutingInfo) == 12 && offsetof(RoutingInfo, channel) == 8, "RoutingInfo layout");

static_assert(sizeof(ProcessSetup) == layout::pick(24, 20), "ProcessSetup layout");
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
                  offsetof(ProcessSetup, sampleRate) == layout::pick(16, 12),
              "ProcessSetup layout");

static_assert(sizeof(AudioBusBuffers) == layout::pick(24, 16), "AudioBusBuffers layout");
static_assert(offsetof(AudioBusBuffers, silenceFlags) == layout::pick(8, 4) &&
                  offsetof(AudioBusBuffers, channelBuffers32) == layout::pick(16, 12) &&
                  offsetof(AudioBusBuffers, channelBuffers64) == layout::pick(16, 12),
              "AudioBusBuffers layout");

static_assert(sizeof(ProcessData) == layout::byPointer(80, 48), "ProcessData layout");
static_assert(offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == layout::byPointer(24, 20) &&
                  offsetof(ProcessData, outputs) == layout::byPointer(32, 24) &&
                  offsetof(ProcessData, inputParameterChanges) == layout::byPointer(40, 28) &&
                  offsetof(ProcessData, outputParameterChanges) == layout::byPointer(48, 32) &&
                  offsetof(ProcessData, inputEvents) == layout::byPointer(56, 36) &&
                  offsetof(ProcessData, outputEvents) == layout::byPointer(64, 40) &&
                  offsetof(ProcessData, processContext) == layout::byPointer(72, 44),
              "ProcessData layout");

static_assert(sizeof(FrameRate) == 8 && sizeof(Chord) == 4, "ProcessContext parts");
static_assert(sizeof(ProcessContext) == layout::pick(112, 104), "ProcessContext layout");
static_assert(offsetof(ProcessContext, sampleRate) == layout::pick(8, 4) &&
                  offsetof(ProcessContext, projectTimeSamples) == layout::pick(16, 12) &&
                  offsetof(ProcessContext, systemTime) == layout::pick(24, 20) &&
                  offsetof(ProcessContext, continousTimeSamples) == layout::pick(32, 28) &&
                  offsetof(ProcessContext, projectTimeMusic) == layout::pick(40, 36) &&
                  offsetof(ProcessContext, barPositionMusic) == layout::pick(48, 44) &&
                  offsetof(ProcessContext, cycleStartMusic) == layout::pick(56, 52) &&
                  offsetof(ProcessContext, cycleEndMusic) == layout::pick(64, 60) &&
                  offsetof(ProcessContext, tempo) == layout::pick(72, 68) &&
                  offsetof(ProcessContext, timeSigNumerator) == layout::pick(80, 76) &&
                  offsetof(ProcessContext, timeSigDenominator) == layout::pick(84, 80) &&
                  offsetof(ProcessContext, chord) == layout::pick(88, 84) &&
                  offsetof(ProcessContext, smpteOffsetSubframes) == layout::pick(92, 88) &&
                  offsetof(ProcessContext, frameRate) == layout::pick(96, 92) &&
                  offsetof(ProcessContext, samplesToNextClock) == layout::pick(104, 100),
              "ProcessContext layout");

static_assert(sizeof(ParameterInfo) == 792, "ParameterInfo layout");
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
                  offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
                  offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
                  offsetof(ParameterInfo, flags) == 788,
              "ParameterInfo layout");

static_assert(sizeof(UnitInfo) == 268, "UnitInfo layout");
static_assert(offsetof(UnitInfo, parentUnitId) == 4 && offsetof(UnitInfo, name) == 8 &&
                  offsetof(UnitInfo, programListId) == 264,
              "UnitInfo layout");

static_assert(sizeof(ProgramListInfo) == 264, "ProgramListInfo layout");
static_assert(offsetof(ProgramListInfo, name) == 4 && offsetof(ProgramListInfo, programCount) == 260,
              "ProgramListInfo layout");

// Every interface is a single vtable pointer.
static_assert(sizeof(FUnknown) == sizeof(void*) && sizeof(IComponent) == sizeof(void*) &&
                  sizeof(IAudioProcessor) == sizeof(void*) && sizeof(IProcessContextRequirements) == sizeof(void*) &&
                  sizeof(IEditController) == sizeof(void*) && sizeof(IPlugView) == sizeof(void*) &&
                  sizeof(IPlugViewContentScaleSupport) == sizeof(void*),
              "interfaces carry only their vtable pointer");

}  // namespace vst3

#if defined(_WIN32)
#pragma pack(pop)
#endif
