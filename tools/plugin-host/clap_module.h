// A loaded CLAP module and instances of its plug-ins, driven through the
// module's clap_entry exactly as a host drives them: the entry's init and
// deinit, its factories, and a host record of our own that answers the
// plug-in's questions and records what it asks for.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "formats/clap/clap_abi.h"
#include "plugin_module.h"

// The module: loads the file, finds clap_entry, and calls its init with the
// module's path; unload calls deinit first.
class ClapModule {
public:
    ClapModule() = default;
    ~ClapModule();
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    // False with error() filled when the file does not load, exports no
    // clap_entry, names an incompatible version or refuses init.
    bool load(const std::string& path);
    void unload();
    bool isLoaded() const { return entryRecord != nullptr; }
    const std::string& error() const { return lastError; }
    const std::string& path() const { return modulePath; }

    const clap_plugin_entry* entry() const { return entryRecord; }
    const void* factory(const char* id) const;
    const clap_plugin_factory* pluginFactory() const;
    // The final id first, then the draft's, as hosts ask.
    const clap_preset_discovery_factory* presetDiscoveryFactory() const;
    std::vector<const clap_plugin_descriptor*> descriptors() const;

private:
    PluginModule library;
    const clap_plugin_entry* entryRecord = nullptr;
    std::string modulePath, lastError;
};

// clap_entry of a loaded library, or null.
const clap_plugin_entry* clapEntryOf(const PluginModule& library);

// What a plug-in did through the host record.
struct ClapHostTimer {
    clap_id id;
    std::uint32_t periodMs;
};
struct ClapHostFd {
    int fd;
    clap_posix_fd_flags flags;
};
struct ClapLogMessage {
    clap_log_severity severity;
    std::string text;
};

// Our clap_host, its extensions and a record of the plug-in's calls. The
// thread that constructs it is the main thread; ClapInstance marks its
// audio-thread calls, which thread-check then answers for. Calls may come
// from any thread: the record is guarded.
class ClapHost {
public:
    ClapHost();
    ClapHost(const ClapHost&) = delete;
    ClapHost& operator=(const ClapHost&) = delete;

    const clap_host* host() const { return &record; }

    // Every host call but get_extension, as "params.rescan 1",
    // "latency.changed", "gui.request_resize 226 300", ...
    std::vector<std::string> calls() const;
    bool called(const std::string& prefix) const;
    std::vector<std::string> extensionQueries() const;  // ids asked for, in order
    std::vector<ClapLogMessage> logMessages() const;
    std::vector<ClapHostTimer> timers() const;
    std::vector<ClapHostFd> fds() const;
    void clear();

    std::atomic<int> restartRequests{0}, processRequests{0}, callbackRequests{0}, latencyChanges{0};

    // A host that lacks an extension: get_extension answers null for it.
    void withhold(const std::string& extensionId);

    // The instance whose timers, descriptors and callbacks pump() serves.
    void attach(const clap_plugin* plugin) { attached = plugin; }
    // One turn of a main loop: the requested on_main_thread, every
    // registered timer once, and the descriptors that are ready within
    // waitMs (POSIX only). Answers the number of plug-in calls made.
    int pump(int waitMs = 0);

    // The thread the plug-in's audio calls come from, while in them.
    static bool onAudioThread();

private:
    friend class ClapInstance;
    friend struct ClapHostCallbacks;
    void note(std::string call);

    clap_host record{};
    const clap_plugin* attached = nullptr;
    mutable std::mutex mutex;
    std::vector<std::string> callLog, queries, withheld;
    std::vector<ClapLogMessage> messages;
    std::vector<ClapHostTimer> timerList;
    std::vector<ClapHostFd> fdList;
    clap_id nextTimer = 1;
    std::uintptr_t mainThread;
};

// Events for one block (or for a flush), time-ordered as they are added.
class ClapEventList {
public:
    ClapEventList();
    ClapEventList(const ClapEventList& other);
    ClapEventList& operator=(const ClapEventList& other);

    // A global value change: every part of the note address -1.
    void addParamValue(std::uint32_t time, clap_id paramId, double value, void* cookie = nullptr);
    void addParamGesture(std::uint32_t time, clap_id paramId, bool begin);
    // Any event, copied as its header's size says.
    void addEvent(const clap_event_header& event) { add(&event, event.size); }
    std::size_t size() const { return offsets.size(); }
    bool empty() const { return offsets.empty(); }
    void clear();
    const clap_input_events* list() const { return &inputs; }
    const clap_event_header* at(std::size_t index) const;

private:
    void add(const void* event, std::uint32_t size);
    std::vector<unsigned char> bytes;  // events back to back, 8-byte aligned
    std::vector<std::size_t> offsets;
    clap_input_events inputs{};
};

// The plug-in's output events, copied as the interface says.
class ClapEventSink {
public:
    ClapEventSink();
    const clap_output_events* list() const { return &outputs; }
    std::vector<clap_event_param_value> paramValues;
    std::vector<clap_event_param_gesture> gestures;
    std::size_t others = 0;

private:
    clap_output_events outputs{};
};

// Streams over memory. The input hands out at most chunk bytes a read, as
// a host reading a file may.
class ClapMemoryOStream {
public:
    ClapMemoryOStream();
    const clap_ostream* stream() const { return &record; }
    std::string bytes;

private:
    clap_ostream record{};
};
class ClapMemoryIStream {
public:
    explicit ClapMemoryIStream(std::string data, std::size_t chunk = SIZE_MAX);
    const clap_istream* stream() const { return &record; }
    std::size_t consumed() const { return position; }

private:
    static std::int64_t CLAP_ABI read(const clap_istream* stream, void* buffer, std::uint64_t size);
    std::string data;
    std::size_t chunk, position = 0;
    clap_istream record{};
};

// One instance, created and init()ed on construction, destroyed with its
// owner (stopped and deactivated first when it is running).
class ClapInstance {
public:
    // The plug-in of that id, or the factory's first when id is null.
    ClapInstance(const ClapModule& module, ClapHost& host, const char* pluginId = nullptr);
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    bool ok() const { return instance != nullptr; }
    const std::string& error() const { return lastError; }
    const clap_plugin* plugin() const { return instance; }
    const clap_plugin_descriptor* descriptor() const { return instance ? instance->desc : nullptr; }

    const void* extension(const char* id) const;
    template <class Extension>
    const Extension* extension(const char* id) const {
        return static_cast<const Extension*>(extension(id));
    }
    // The extensions a host of ours uses, looked up after init.
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_audio_ports* audioPorts = nullptr;
    const clap_plugin_audio_ports_config* audioPortsConfig = nullptr;
    const clap_plugin_latency* latency = nullptr;
    const clap_plugin_tail* tail = nullptr;
    const clap_plugin_render* render = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_preset_load* presetLoad = nullptr;
    const clap_plugin_timer_support* timerSupport = nullptr;
    const clap_plugin_posix_fd_support* posixFdSupport = nullptr;

    // The audio ports, as the plug-in answers now.
    std::vector<clap_audio_port_info> ports(bool input) const;

    // Reads the ports, then activates; processing needs both calls below.
    bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    bool active() const { return isActive; }
    bool processing() const { return isProcessing; }
    // Inputs beyond the main port take the main input's channels in turn
    // instead of silence, as a side-chain fed with the signal itself.
    bool feedExtraInputsFromMain = false;

    // One block on the main ports: mainIn and mainOut hold one pointer per
    // channel (a port wider than given reuses them in turn); further ports
    // get silent inputs and scratch outputs. Starts processing if needed.
    // frames must not pass the activation's maximum.
    clap_process_status process(float* const* mainIn, std::uint32_t inChannels, float* const* mainOut,
                                std::uint32_t outChannels, std::uint32_t frames,
                                const ClapEventList* events = nullptr, ClapEventSink* sink = nullptr);

    // The params extension's answers; ids are clap_param_info.id.
    std::uint32_t paramCount() const;
    bool paramInfo(std::uint32_t index, clap_param_info& info) const;
    bool paramValue(clap_id id, double& value) const;
    // value_to_text into a buffer of that capacity; false when refused.
    bool valueText(clap_id id, double value, std::string& text, std::uint32_t capacity = 256) const;
    bool textValue(clap_id id, const char* text, double& value) const;
    // Applies events outside processing: on the main thread while
    // inactive, as the audio thread while active.
    void flush(const ClapEventList& events, ClapEventSink* sink = nullptr);

    bool saveState(std::string& bytes) const;
    bool loadState(const std::string& bytes, std::size_t chunk = SIZE_MAX) const;

private:
    const clap_plugin* instance = nullptr;
    ClapHost& host;
    std::string lastError;
    bool isActive = false, isProcessing = false;
    std::uint32_t maxBlock = 0;
    std::int64_t steadyTime = 0;
    std::vector<clap_audio_port_info> inPorts, outPorts;
    std::vector<std::vector<float>> scratch;  // per extra channel, inputs then outputs
    std::vector<std::vector<float*>> channelPointers, extraInputScratch;
    std::vector<clap_audio_buffer> inBuffers, outBuffers;
};

// A module's presets as its preset-discovery providers declare them.
struct ClapPresetLocation {
    std::uint32_t flags = 0;
    std::string name;
    std::uint32_t kind = 0;
    bool hasLocation = false;  // false: a null location
    std::string location;
};
struct ClapPreset {
    std::string provider;      // the provider's id
    std::uint32_t locationKind = 0;
    bool hasLocation = false;
    std::string location;      // the file, for the FILE kind
    std::string name;
    bool hasLoadKey = false;
    std::string loadKey;
    std::vector<std::string> pluginIds;  // "abi:id"
    std::uint32_t flags = 0;
    std::vector<std::string> creators, features;
    std::string description;
};
struct ClapPresetScan {
    std::vector<const clap_preset_discovery_provider_descriptor*> providers;
    std::vector<ClapPresetLocation> locations;
    std::vector<std::string> filetypes;  // extensions
    std::vector<ClapPreset> presets;
    std::vector<std::string> errors;     // on_error messages and refusals
};
// Creates every provider with an indexer of ours, inits it, asks it for the
// metadata of each location it declared (FILE folders walked for files of
// its types) and destroys it.
ClapPresetScan discoverClapPresets(const ClapModule& module);

// A fixed-size text field as a string.
std::string clapText(const char* field, std::size_t capacity);
