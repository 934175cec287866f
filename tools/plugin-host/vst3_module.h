// A loaded VST 3 module and instances of its effects, driven through the
// module's exports exactly as a host drives them: the load and unload hooks,
// the factory, the processor and its controller connected to each other, and
// host objects of our own (application, streams, parameter changes, component
// handler, plug-in frame with a run loop) that record what the effect asks.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "formats/vst3/vst3_abi.h"
#include "plugin_module.h"

// UTF-16 fields and UTF-8 strings (every character we meet is in the BMP;
// other code points are carried as surrogate pairs).
std::string vst3Text(const vst3::char16* field, std::size_t capacity);
void vst3CopyText(const std::string& text, vst3::char16* field, std::size_t capacity);
std::u16string vst3Utf16(const std::string& text);
// A fixed-size 8-bit field as a string.
std::string vst3Text8(const char* field, std::size_t capacity);
// An id in its printed form: the four numbers in hex, as hosts show it.
std::string vst3UidText(const char* id);

// The binary a module argument names: a bundle folder's binary for this
// platform (Contents/<arch>/<stem>.so on Linux, .vst3 on Windows), or the
// argument itself when it is no folder.
std::string vst3BinaryPath(const std::string& bundleOrBinary);
// The architecture folder of this build's bundles ("x86_64-linux", "x86-win", ...).
const char* vst3ArchitectureFolder();

// The module: loads the binary, calls ModuleEntry (Linux) or InitDll
// (Windows) and finds its factory; unload releases the factory and calls
// ModuleExit or ExitDll before the library goes.
class Vst3Module {
public:
    Vst3Module() = default;
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    // A bundle folder or a binary path. False with error() filled when it
    // does not load, exports no GetPluginFactory, refuses its entry hook or
    // gives no factory.
    bool load(const std::string& path);
    void unload();
    bool isLoaded() const { return pluginFactory != nullptr; }
    const std::string& error() const { return lastError; }
    const std::string& binaryPath() const { return binary; }
    const PluginModule& library() const { return lib; }
    // Whether the entry hook was exported (and so called).
    bool hadEntryHook() const { return entryHook; }
    // The exit hook's answer at the last unload; true when there was none.
    bool lastExitResult() const { return exitResult; }

    vst3::IPluginFactory* factory() const { return pluginFactory; }
    vst3::IPluginFactory2* factory2() const { return pluginFactory2; }  // null if not offered
    vst3::IPluginFactory3* factory3() const { return pluginFactory3; }

    struct ClassEntry {
        vst3::Uid cid{};
        vst3::int32 cardinality = 0;
        std::string category, name;
        // From PClassInfo2 (empty when the factory has only the first version).
        bool hasInfo2 = false;
        vst3::uint32 classFlags = 0;
        std::string subCategories, vendor, version, sdkVersion;
    };
    std::vector<ClassEntry> classes() const;
    // The first class of that category ("Audio Module Class", ...).
    bool findClass(const char* category, vst3::Uid& cid) const;

private:
    PluginModule lib;
    vst3::IPluginFactory* pluginFactory = nullptr;
    vst3::IPluginFactory2* pluginFactory2 = nullptr;
    vst3::IPluginFactory3* pluginFactory3 = nullptr;
    bool entryHook = false, exitResult = true;
    std::string binary, lastError;
};

// A host object's reference count and queryInterface over its interfaces.
// Objects the host owns (members, locals) outlive every reference the
// effect keeps; objects handed over (messages, attribute lists) delete
// themselves at their last release.
template <class... Interfaces>
class Vst3HostObject : public Interfaces... {
public:
    explicit Vst3HostObject(bool deleteAtLastRelease = false) : owned(deleteAtLastRelease) {}
    virtual ~Vst3HostObject() = default;
    Vst3HostObject(const Vst3HostObject&) = delete;
    Vst3HostObject& operator=(const Vst3HostObject&) = delete;

    vst3::tresult VST3CALL queryInterface(const vst3::TUID iid, void** obj) override {
        if (!obj) return vst3::kInvalidArgument;
        *obj = nullptr;
        if (vst3::sameUid(iid, vst3::FUnknown::iid)) {
            *obj = static_cast<vst3::FUnknown*>(static_cast<First*>(this));
        } else {
            ((vst3::sameUid(iid, Interfaces::iid) ? void(*obj = static_cast<Interfaces*>(this)) : void()), ...);
        }
        if (!*obj) return vst3::kNoInterface;
        addRef();
        return vst3::kResultOk;
    }
    vst3::uint32 VST3CALL addRef() override { return ++references; }
    vst3::uint32 VST3CALL release() override {
        const vst3::uint32 left = --references;
        if (left == 0 && owned) delete this;
        return left;
    }
    vst3::uint32 referenceCount() const { return references; }

private:
    template <class T, class...>
    struct FirstOf {
        using type = T;
    };
    using First = typename FirstOf<Interfaces...>::type;
    std::atomic<vst3::uint32> references{1};
    bool owned;
};

// A message's attributes, copied in.
class Vst3AttributeList : public Vst3HostObject<vst3::IAttributeList> {
public:
    Vst3AttributeList() : Vst3HostObject(true) {}
    vst3::tresult VST3CALL setInt(AttrID id, vst3::int64 value) override;
    vst3::tresult VST3CALL getInt(AttrID id, vst3::int64& value) override;
    vst3::tresult VST3CALL setFloat(AttrID id, double value) override;
    vst3::tresult VST3CALL getFloat(AttrID id, double& value) override;
    vst3::tresult VST3CALL setString(AttrID id, const vst3::TChar* string) override;
    vst3::tresult VST3CALL getString(AttrID id, vst3::TChar* string, vst3::uint32 sizeInBytes) override;
    vst3::tresult VST3CALL setBinary(AttrID id, const void* data, vst3::uint32 sizeInBytes) override;
    vst3::tresult VST3CALL getBinary(AttrID id, const void*& data, vst3::uint32& sizeInBytes) override;

private:
    std::map<std::string, vst3::int64> ints;
    std::map<std::string, double> floats;
    std::map<std::string, std::u16string> strings;
    std::map<std::string, std::string> binaries;
};

class Vst3Message : public Vst3HostObject<vst3::IMessage> {
public:
    Vst3Message();
    ~Vst3Message() override;
    vst3::FIDString VST3CALL getMessageID() override { return id.c_str(); }
    void VST3CALL setMessageID(vst3::FIDString newId) override;
    vst3::IAttributeList* VST3CALL getAttributes() override { return attributes; }

private:
    std::string id;
    Vst3AttributeList* attributes;
};

// Our IHostApplication: a name, and messages and attribute lists on request.
class Vst3HostApplication : public Vst3HostObject<vst3::IHostApplication> {
public:
    vst3::tresult VST3CALL getName(vst3::String128 name) override;
    vst3::tresult VST3CALL createInstance(vst3::TUID classId, vst3::TUID interfaceId, void** obj) override;
    std::atomic<int> messagesCreated{0};
};

// A connection point between the two sides that forwards every message,
// as hosts that keep the two apart do; it counts what passes.
class Vst3ConnectionRelay : public Vst3HostObject<vst3::IConnectionPoint> {
public:
    explicit Vst3ConnectionRelay(vst3::IConnectionPoint* destination) : target(destination) {}
    vst3::tresult VST3CALL connect(vst3::IConnectionPoint* other) override;
    vst3::tresult VST3CALL disconnect(vst3::IConnectionPoint* other) override;
    vst3::tresult VST3CALL notify(vst3::IMessage* message) override;
    std::atomic<int> forwarded{0};

private:
    vst3::IConnectionPoint* target;
    vst3::IConnectionPoint* source = nullptr;
};

// A stream over memory. Reads hand out at most chunk bytes each, as a host
// reading a file may.
class Vst3MemoryStream : public Vst3HostObject<vst3::IBStream> {
public:
    Vst3MemoryStream() = default;
    explicit Vst3MemoryStream(std::string data, std::size_t chunk = SIZE_MAX);
    vst3::tresult VST3CALL read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
    vst3::tresult VST3CALL write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
    vst3::tresult VST3CALL seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult VST3CALL tell(vst3::int64* pos) override;
    std::string bytes;
    std::size_t position = 0;
    std::size_t chunk = SIZE_MAX;
};

// One parameter's points in a block; a fixed capacity, so that neither
// side allocates while processing.
class Vst3ParamValueQueue : public Vst3HostObject<vst3::IParamValueQueue> {
public:
    static constexpr int kCapacity = 64;
    vst3::ParamID VST3CALL getParameterId() override { return id; }
    vst3::int32 VST3CALL getPointCount() override { return count; }
    vst3::tresult VST3CALL getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value) override;
    // Points arrive in offset order; one at an offset already held replaces it.
    vst3::tresult VST3CALL addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index) override;
    void reset(vst3::ParamID newId) {
        id = newId;
        count = 0;
    }

private:
    vst3::ParamID id = vst3::kNoParamId;
    vst3::int32 count = 0;
    vst3::int32 offsets[kCapacity] = {};
    vst3::ParamValue values[kCapacity] = {};
};

// The changes of one block, input or output, in preallocated queues.
class Vst3ParameterChanges : public Vst3HostObject<vst3::IParameterChanges> {
public:
    static constexpr int kCapacity = 64;
    vst3::int32 VST3CALL getParameterCount() override { return used; }
    vst3::IParamValueQueue* VST3CALL getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* VST3CALL addParameterData(const vst3::ParamID& id, vst3::int32& index) override;
    void clear() { used = 0; }
    bool empty() const { return used == 0; }
    // Adds a point from the host's side; false when full.
    bool add(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value);
    // The queue of that id, or null.
    Vst3ParamValueQueue* find(vst3::ParamID id);
    // The last point's value of that id's queue; false when it has none.
    bool lastValue(vst3::ParamID id, vst3::ParamValue& value);

private:
    vst3::int32 used = 0;
    Vst3ParamValueQueue queues[kCapacity];
};

// Records the controller's edits and restart requests.
class Vst3ComponentHandler : public Vst3HostObject<vst3::IComponentHandler, vst3::IComponentHandler2> {
public:
    vst3::tresult VST3CALL beginEdit(vst3::ParamID id) override;
    vst3::tresult VST3CALL performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::tresult VST3CALL endEdit(vst3::ParamID id) override;
    vst3::tresult VST3CALL restartComponent(vst3::int32 flags) override;
    vst3::tresult VST3CALL setDirty(vst3::TBool state) override;
    vst3::tresult VST3CALL requestOpenEditor(vst3::FIDString name) override;
    vst3::tresult VST3CALL startGroupEdit() override;
    vst3::tresult VST3CALL finishGroupEdit() override;

    struct Edit {
        enum Kind { Begin, Perform, End } kind;
        vst3::ParamID id;
        vst3::ParamValue value;  // for Perform
    };
    std::vector<Edit> edits() const;
    // Every call as "beginEdit 3", "performEdit 3 0.5", "restartComponent 4", ...
    std::vector<std::string> calls() const;
    void clear();
    std::atomic<int> restarts{0};
    std::atomic<vst3::int32> restartFlags{0};  // every flag asked for since clear()

private:
    void note(std::string call);
    mutable std::mutex mutex;
    std::vector<Edit> editList;
    std::vector<std::string> callList;
};

// The frame a view lives in, with the Linux run loop it offers. Handlers
// are called from pump(), on the host's thread.
class Vst3PlugFrame : public Vst3HostObject<vst3::IPlugFrame, vst3::Linux::IRunLoop> {
public:
    vst3::tresult VST3CALL resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;
    vst3::tresult VST3CALL registerEventHandler(vst3::Linux::IEventHandler* handler,
                                                vst3::Linux::FileDescriptor fd) override;
    vst3::tresult VST3CALL unregisterEventHandler(vst3::Linux::IEventHandler* handler) override;
    vst3::tresult VST3CALL registerTimer(vst3::Linux::ITimerHandler* handler,
                                         vst3::Linux::TimerInterval milliseconds) override;
    vst3::tresult VST3CALL unregisterTimer(vst3::Linux::ITimerHandler* handler) override;

    struct Timer {
        vst3::Linux::ITimerHandler* handler;
        vst3::Linux::TimerInterval milliseconds;
    };
    struct Descriptor {
        vst3::Linux::IEventHandler* handler;
        int fd;
    };
    std::vector<Timer> timers;  // registered now (the handlers are referenced)
    std::vector<Descriptor> descriptors;
    std::vector<vst3::ViewRect> resizeRequests;
    // One turn of a main loop: every timer once, then the descriptors
    // readable within waitMs. Answers the number of handler calls.
    int pump(int waitMs = 0);
    ~Vst3PlugFrame() override;
};

// An effect: the processor class created and initialized with the host's
// context, its controller (the same object when it is one, else the class
// the processor names) initialized and connected to it, given the
// processor's state and our component handler.
class Vst3Instance {
public:
    enum class Connection { Direct, Relayed };
    // The class of that id, or the factory's first audio module class.
    Vst3Instance(const Vst3Module& module, Vst3HostApplication& host, const vst3::Uid* processorCid = nullptr,
                 Connection connection = Connection::Direct);
    ~Vst3Instance();
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    bool ok() const { return component && processor && controller; }
    const std::string& error() const { return lastError; }

    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IEditController* controller = nullptr;
    vst3::IUnitInfo* unitInfo = nullptr;  // null when the controller has none
    bool singleObject = false;            // the processor is its own controller
    Vst3ComponentHandler handler;
    std::vector<Vst3ConnectionRelay*> relays;  // with Connection::Relayed

    // Audio buses.
    std::vector<vst3::BusInfo> buses(vst3::BusDirection direction) const;
    vst3::int32 eventBusCount(vst3::BusDirection direction) const;
    // setBusArrangements with one main bus each way (others left as they are).
    vst3::tresult arrange(vst3::SpeakerArrangement input, vst3::SpeakerArrangement output);

    // setupProcessing (32-bit samples), activates every audio bus,
    // setActive(true) and setProcessing(true). False when refused.
    bool activate(double sampleRate, vst3::int32 maxBlock, vst3::int32 processMode = vst3::kRealtime);
    void deactivate();
    bool active() const { return isActive; }

    // One block: the main buses get these channel pointers (a bus wider
    // than given reuses them in turn), further buses silent inputs and
    // scratch outputs. changes may be null (an empty list goes); outputChanges
    // may be null (a list of ours is given and emptied). Does not allocate.
    vst3::tresult process(float* const* mainIn, vst3::int32 inChannels, float* const* mainOut, vst3::int32 outChannels,
                          vst3::int32 frames, Vst3ParameterChanges* changes = nullptr,
                          Vst3ParameterChanges* outputChanges = nullptr, vst3::uint64 inputSilence = 0);
    vst3::uint64 outputSilenceFlags() const { return lastOutputSilence; }
    // False: process() hands over no output list when given none, as a host
    // that wants no output changes may.
    bool offerOutputChanges = true;
    vst3::ProcessData lastProcessData{};  // as handed over at the last process()

    // Parameters, through the controller.
    std::vector<vst3::ParameterInfo> parameters() const;
    std::string valueText(vst3::ParamID id, vst3::ParamValue value) const;
    bool textValue(vst3::ParamID id, const std::string& text, vst3::ParamValue& value) const;

    // State. The component's bytes; loadComponentState gives them to the
    // processor and, when accepted, to the controller's setComponentState.
    bool saveComponentState(std::string& bytes) const;
    vst3::tresult loadComponentState(const std::string& bytes, std::size_t chunk = SIZE_MAX) const;
    bool saveControllerState(std::string& bytes) const;
    vst3::tresult loadControllerState(const std::string& bytes, std::size_t chunk = SIZE_MAX) const;
    // The processor's present state handed to the controller, as a host
    // does after creating or loading.
    vst3::tresult syncController() const;

private:
    void connectSides(Connection connection);
    std::string lastError;
    vst3::IConnectionPoint *componentPoint = nullptr, *controllerPoint = nullptr;
    bool controllerInitialized = false, componentInitialized = false;
    bool isActive = false, isProcessing = false;
    vst3::int32 maxFrames = 0;
    vst3::int64 position = 0;
    vst3::uint64 lastOutputSilence = 0;
    std::vector<vst3::BusInfo> inBuses, outBuses;
    std::vector<std::vector<float>> scratch;
    std::vector<std::vector<float*>> pointers;  // per bus, inputs then outputs
    std::vector<vst3::AudioBusBuffers> inBuffers, outBuffers;
    Vst3ParameterChanges noChanges, discardedOutput;
    vst3::ProcessContext context{};
};
