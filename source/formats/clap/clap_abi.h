// The CLAP 1.2 binary interface: the records, function shapes, ids and
// numbers that a host and a plug-in exchange, for an audio effect and for a
// host that loads one. Written from the interface's published facts;
// everything here is layout-critical, so the layouts are checked at compile
// time for 32- and 64-bit targets.
//
// The records carry no packing or alignment overrides: each follows its
// target's C rules. Eight-byte members (int64, uint64, double) sit on 8-byte
// boundaries except on 32-bit x86 outside Windows, where they sit on 4, so a
// few records have a third layout there; the checks name it.
#pragma once

#include <cstddef>
#include <cstdint>

// Every function crosses the boundary with the platform's C convention;
// named on Windows, where 32-bit code has more than one.
#if defined(_WIN32)
#define CLAP_ABI __cdecl
#else
#define CLAP_ABI
#endif

// 32-bit x86 System V: 8-byte members inside records sit on 4-byte boundaries.
#if defined(__i386__) && !defined(_WIN32)
inline constexpr bool kClapI386SysV = true;
#else
inline constexpr bool kClapI386SysV = false;
#endif

// ---- Versions, ids, names ----------------------------------------------------

struct clap_version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};
static_assert(sizeof(clap_version) == 12, "clap_version layout");
// The records' members are named clap_version too, which hides the type
// inside them: they name it by this alias.
using clap_version_t = clap_version;

inline constexpr clap_version CLAP_VERSION = {1, 2, 1};

// Every 1.x version shares one binary interface; 0.x were development versions.
constexpr bool clap_version_is_compatible(const clap_version& v) { return v.major >= 1; }

using clap_id = std::uint32_t;
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// Capacities of the fixed character arrays, terminating zero included.
inline constexpr std::uint32_t CLAP_NAME_SIZE = 256;   // names shown to the user
inline constexpr std::uint32_t CLAP_PATH_SIZE = 1024;  // module paths such as "Group/Sub"

// Fixed-point musical and wall-clock time: value times 2^31.
using clap_beattime = std::int64_t;
using clap_sectime = std::int64_t;
inline constexpr std::int64_t CLAP_BEATTIME_FACTOR = std::int64_t{1} << 31;
inline constexpr std::int64_t CLAP_SECTIME_FACTOR = std::int64_t{1} << 31;

// Seconds since the Unix epoch; 0 when unknown.
using clap_timestamp = std::uint64_t;
inline constexpr clap_timestamp CLAP_TIMESTAMP_UNKNOWN = 0;

// A plug-in named in any format: abi is "clap", "vst3", "vst2", "au", ...
struct clap_universal_plugin_id {
    const char* abi;
    const char* id;
};
static_assert(sizeof(void*) != 4 || sizeof(clap_universal_plugin_id) == 8, "clap_universal_plugin_id layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_universal_plugin_id) == 16, "clap_universal_plugin_id layout");

// ---- Streams ----------------------------------------------------------------

// read answers the bytes read, 0 at the end, -1 on error; write the bytes
// written or -1. Either may move fewer bytes than asked.
struct clap_istream {
    void* ctx;
    std::int64_t(CLAP_ABI* read)(const clap_istream* stream, void* buffer, std::uint64_t size);
};
struct clap_ostream {
    void* ctx;
    std::int64_t(CLAP_ABI* write)(const clap_ostream* stream, const void* buffer, std::uint64_t size);
};
static_assert(sizeof(void*) != 4 || (sizeof(clap_istream) == 8 && sizeof(clap_ostream) == 8), "stream layout");
static_assert(sizeof(void*) != 8 || (sizeof(clap_istream) == 16 && sizeof(clap_ostream) == 16), "stream layout");

// ---- Events -----------------------------------------------------------------

// Every event starts with this; size covers the whole event, so a list
// copies an event as size bytes.
struct clap_event_header {
    std::uint32_t size;
    std::uint32_t time;  // frame offset within the block
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};
static_assert(sizeof(clap_event_header) == 16, "clap_event_header layout");
static_assert(offsetof(clap_event_header, space_id) == 8 && offsetof(clap_event_header, flags) == 12,
              "clap_event_header layout");

inline constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// clap_event_header.flags
inline constexpr std::uint32_t CLAP_EVENT_IS_LIVE = 1u << 0;      // a user's live action
inline constexpr std::uint32_t CLAP_EVENT_DONT_RECORD = 1u << 1;  // not to be recorded as automation

// clap_event_header.type in the core space
inline constexpr std::uint16_t CLAP_EVENT_NOTE_ON = 0;
inline constexpr std::uint16_t CLAP_EVENT_NOTE_OFF = 1;
inline constexpr std::uint16_t CLAP_EVENT_NOTE_CHOKE = 2;
inline constexpr std::uint16_t CLAP_EVENT_NOTE_END = 3;
inline constexpr std::uint16_t CLAP_EVENT_NOTE_EXPRESSION = 4;
inline constexpr std::uint16_t CLAP_EVENT_PARAM_VALUE = 5;
inline constexpr std::uint16_t CLAP_EVENT_PARAM_MOD = 6;
inline constexpr std::uint16_t CLAP_EVENT_PARAM_GESTURE_BEGIN = 7;
inline constexpr std::uint16_t CLAP_EVENT_PARAM_GESTURE_END = 8;
inline constexpr std::uint16_t CLAP_EVENT_TRANSPORT = 9;
inline constexpr std::uint16_t CLAP_EVENT_MIDI = 10;
inline constexpr std::uint16_t CLAP_EVENT_MIDI_SYSEX = 11;
inline constexpr std::uint16_t CLAP_EVENT_MIDI2 = 12;

// A parameter's new value. The note address (note_id, port_index, channel,
// key) is -1 in each part for "any": a global change.
struct clap_event_param_value {
    clap_event_header header;
    clap_id param_id;
    void* cookie;  // clap_param_info.cookie, or null
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};
static_assert(sizeof(void*) != 4 || sizeof(clap_event_param_value) == (kClapI386SysV ? 44 : 48),
              "clap_event_param_value layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_event_param_value) == 56, "clap_event_param_value layout");
static_assert(offsetof(clap_event_param_value, cookie) == (sizeof(void*) == 4 ? 20 : 24) &&
                  offsetof(clap_event_param_value, note_id) == (sizeof(void*) == 4 ? 24 : 32) &&
                  offsetof(clap_event_param_value, key) == (sizeof(void*) == 4 ? 32 : 40),
              "clap_event_param_value field offsets");
static_assert(offsetof(clap_event_param_value, value) == (sizeof(void*) == 8 ? 48 : kClapI386SysV ? 36 : 40),
              "clap_event_param_value field offsets");

// A modulation amount added to the parameter's value, same address rules.
struct clap_event_param_mod {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double amount;
};
static_assert(sizeof(void*) != 4 || sizeof(clap_event_param_mod) == (kClapI386SysV ? 44 : 48),
              "clap_event_param_mod layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_event_param_mod) == 56, "clap_event_param_mod layout");
static_assert(offsetof(clap_event_param_mod, amount) == offsetof(clap_event_param_value, value),
              "clap_event_param_mod field offsets");

// The start or end of a user's adjustment (CLAP_EVENT_PARAM_GESTURE_BEGIN/END).
struct clap_event_param_gesture {
    clap_event_header header;
    clap_id param_id;
};
static_assert(sizeof(clap_event_param_gesture) == 20, "clap_event_param_gesture layout");

// clap_event_transport.flags
inline constexpr std::uint32_t CLAP_TRANSPORT_HAS_TEMPO = 1u << 0;
inline constexpr std::uint32_t CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1;
inline constexpr std::uint32_t CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2;
inline constexpr std::uint32_t CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3;
inline constexpr std::uint32_t CLAP_TRANSPORT_IS_PLAYING = 1u << 4;
inline constexpr std::uint32_t CLAP_TRANSPORT_IS_RECORDING = 1u << 5;
inline constexpr std::uint32_t CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1u << 6;
inline constexpr std::uint32_t CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7;

// Song position and tempo, in clap_process at frame 0 and as events after it.
struct clap_event_transport {
    clap_event_header header;
    std::uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;      // beats per minute
    double tempo_inc;  // per frame, until the next transport event
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    std::int32_t bar_number;
    std::uint16_t tsig_num;
    std::uint16_t tsig_denom;
};
static_assert(sizeof(clap_event_transport) == (kClapI386SysV ? 100 : 104), "clap_event_transport layout");
static_assert(offsetof(clap_event_transport, song_pos_beats) == (kClapI386SysV ? 20 : 24) &&
                  offsetof(clap_event_transport, tempo) == (kClapI386SysV ? 36 : 40) &&
                  offsetof(clap_event_transport, bar_number) == (kClapI386SysV ? 92 : 96) &&
                  offsetof(clap_event_transport, tsig_denom) == (kClapI386SysV ? 98 : 102),
              "clap_event_transport field offsets");

// The host's events for one block, in time order.
struct clap_input_events {
    void* ctx;
    std::uint32_t(CLAP_ABI* size)(const clap_input_events* list);
    const clap_event_header*(CLAP_ABI* get)(const clap_input_events* list, std::uint32_t index);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_input_events) == 12, "clap_input_events layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_input_events) == 24, "clap_input_events layout");

// The plug-in's events for the host, pushed in time order; the host copies
// each one. try_push answers false when the host could not take it.
struct clap_output_events {
    void* ctx;
    bool(CLAP_ABI* try_push)(const clap_output_events* list, const clap_event_header* event);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_output_events) == 8, "clap_output_events layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_output_events) == 16, "clap_output_events layout");

// ---- Audio and processing ----------------------------------------------------

// One port's channels for a block: data32 or data64 is set. Bit i of
// constant_mask says channel i holds one value throughout (a hint; the
// buffer is still filled).
struct clap_audio_buffer {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    std::uint64_t constant_mask;
};
static_assert(sizeof(void*) != 4 || sizeof(clap_audio_buffer) == 24, "clap_audio_buffer layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_audio_buffer) == 32, "clap_audio_buffer layout");
static_assert(offsetof(clap_audio_buffer, channel_count) == (sizeof(void*) == 4 ? 8 : 16) &&
                  offsetof(clap_audio_buffer, constant_mask) == (sizeof(void*) == 4 ? 16 : 24),
              "clap_audio_buffer field offsets");

// What process() answers.
using clap_process_status = std::int32_t;
inline constexpr clap_process_status CLAP_PROCESS_ERROR = 0;  // discard the output
inline constexpr clap_process_status CLAP_PROCESS_CONTINUE = 1;
inline constexpr clap_process_status CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2;
inline constexpr clap_process_status CLAP_PROCESS_TAIL = 3;   // as long as clap_plugin_tail says
inline constexpr clap_process_status CLAP_PROCESS_SLEEP = 4;  // until new events or input

struct clap_process {
    std::int64_t steady_time;  // frame counter, -1 when the host keeps none
    std::uint32_t frames_count;
    const clap_event_transport* transport;  // null for a free-running host
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};
static_assert(sizeof(void*) != 4 || sizeof(clap_process) == 40, "clap_process layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_process) == 64, "clap_process layout");
static_assert(offsetof(clap_process, frames_count) == 8 &&
                  offsetof(clap_process, transport) == (sizeof(void*) == 4 ? 12 : 16) &&
                  offsetof(clap_process, audio_inputs_count) == (sizeof(void*) == 4 ? 24 : 40) &&
                  offsetof(clap_process, out_events) == (sizeof(void*) == 4 ? 36 : 56),
              "clap_process field offsets");

// ---- Host -------------------------------------------------------------------

struct clap_host {
    clap_version_t clap_version;
    void* host_data;
    const char* name;  // name and version are required
    const char* vendor;
    const char* url;
    const char* version;
    // The host's extension of that id, or null. Not before plugin->init().
    const void*(CLAP_ABI* get_extension)(const clap_host* host, const char* extension_id);
    void(CLAP_ABI* request_restart)(const clap_host* host);   // deactivate, then activate again
    void(CLAP_ABI* request_process)(const clap_host* host);   // activate and start processing
    void(CLAP_ABI* request_callback)(const clap_host* host);  // call on_main_thread soon
};
static_assert(sizeof(void*) != 4 || sizeof(clap_host) == 48, "clap_host layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_host) == 88, "clap_host layout");
static_assert(offsetof(clap_host, host_data) == (sizeof(void*) == 4 ? 12 : 16) &&
                  offsetof(clap_host, get_extension) == (sizeof(void*) == 4 ? 32 : 56) &&
                  offsetof(clap_host, request_callback) == (sizeof(void*) == 4 ? 44 : 80),
              "clap_host field offsets");

// ---- Plug-in ----------------------------------------------------------------

struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;    // required, e.g. a reverse domain name
    const char* name;  // required
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // null-terminated list, see CLAP_PLUGIN_FEATURE_*
};
static_assert(sizeof(void*) != 4 || sizeof(clap_plugin_descriptor) == 48, "clap_plugin_descriptor layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_plugin_descriptor) == 88, "clap_plugin_descriptor layout");
static_assert(offsetof(clap_plugin_descriptor, id) == (sizeof(void*) == 4 ? 12 : 16) &&
                  offsetof(clap_plugin_descriptor, features) == (sizeof(void*) == 4 ? 44 : 80),
              "clap_plugin_descriptor field offsets");

// Standard words for clap_plugin_descriptor.features.
inline constexpr char CLAP_PLUGIN_FEATURE_INSTRUMENT[] = "instrument";
inline constexpr char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
inline constexpr char CLAP_PLUGIN_FEATURE_NOTE_EFFECT[] = "note-effect";
inline constexpr char CLAP_PLUGIN_FEATURE_NOTE_DETECTOR[] = "note-detector";
inline constexpr char CLAP_PLUGIN_FEATURE_ANALYZER[] = "analyzer";
inline constexpr char CLAP_PLUGIN_FEATURE_COMPRESSOR[] = "compressor";
inline constexpr char CLAP_PLUGIN_FEATURE_EXPANDER[] = "expander";
inline constexpr char CLAP_PLUGIN_FEATURE_GATE[] = "gate";
inline constexpr char CLAP_PLUGIN_FEATURE_LIMITER[] = "limiter";
inline constexpr char CLAP_PLUGIN_FEATURE_MIXING[] = "mixing";
inline constexpr char CLAP_PLUGIN_FEATURE_MASTERING[] = "mastering";
inline constexpr char CLAP_PLUGIN_FEATURE_MONO[] = "mono";
inline constexpr char CLAP_PLUGIN_FEATURE_STEREO[] = "stereo";

// One instance. Functions marked by the interface's thread rules: init,
// destroy, activate, deactivate and on_main_thread on the main thread;
// start_processing, stop_processing, reset and process on the audio thread;
// get_extension from any thread.
struct clap_plugin {
    const clap_plugin_descriptor* desc;
    void* plugin_data;
    bool(CLAP_ABI* init)(const clap_plugin* plugin);
    void(CLAP_ABI* destroy)(const clap_plugin* plugin);  // only when deactivated
    bool(CLAP_ABI* activate)(const clap_plugin* plugin, double sample_rate, std::uint32_t min_frames_count,
                             std::uint32_t max_frames_count);
    void(CLAP_ABI* deactivate)(const clap_plugin* plugin);
    bool(CLAP_ABI* start_processing)(const clap_plugin* plugin);
    void(CLAP_ABI* stop_processing)(const clap_plugin* plugin);
    void(CLAP_ABI* reset)(const clap_plugin* plugin);  // clear buffers and state, keep parameter values
    clap_process_status(CLAP_ABI* process)(const clap_plugin* plugin, const clap_process* process);
    const void*(CLAP_ABI* get_extension)(const clap_plugin* plugin, const char* id);
    void(CLAP_ABI* on_main_thread)(const clap_plugin* plugin);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_plugin) == 48, "clap_plugin layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_plugin) == 96, "clap_plugin layout");
static_assert(offsetof(clap_plugin, activate) == (sizeof(void*) == 4 ? 16 : 32) &&
                  offsetof(clap_plugin, reset) == (sizeof(void*) == 4 ? 32 : 64) &&
                  offsetof(clap_plugin, process) == (sizeof(void*) == 4 ? 36 : 72) &&
                  offsetof(clap_plugin, on_main_thread) == (sizeof(void*) == 4 ? 44 : 88),
              "clap_plugin field offsets");

// ---- Entry and factories -----------------------------------------------------

// The type of the exported data symbol named by kClapEntrySymbol. init and
// deinit come in pairs (a module may see more than one pair); get_factory
// answers null for an unknown id, from any thread.
struct clap_plugin_entry {
    clap_version_t clap_version;
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)();
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_plugin_entry) == 24, "clap_plugin_entry layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_plugin_entry) == 40, "clap_plugin_entry layout");
static_assert(offsetof(clap_plugin_entry, init) == (sizeof(void*) == 4 ? 12 : 16) &&
                  offsetof(clap_plugin_entry, get_factory) == (sizeof(void*) == 4 ? 20 : 32),
              "clap_plugin_entry field offsets");

inline constexpr char kClapEntrySymbol[] = "clap_entry";

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

// All functions thread-safe. create_plugin answers null for an unknown id;
// the instance may not call its host before init().
struct clap_plugin_factory {
    std::uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor*(CLAP_ABI* get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                                    std::uint32_t index);
    const clap_plugin*(CLAP_ABI* create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                                const char* plugin_id);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_plugin_factory) == 12, "clap_plugin_factory layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_plugin_factory) == 24, "clap_plugin_factory layout");

// ---- Preset discovery factory -------------------------------------------------

inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
// The last draft's id, still asked for by hosts and answered by plug-ins; same interface.
inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] = "clap.preset-discovery-factory/draft-2";

// clap_preset_discovery_location.kind, and the location_kind of preset-load.
inline constexpr std::uint32_t CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0;    // location is a file or folder path
inline constexpr std::uint32_t CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1;  // inside the module; location is null

// Flags of locations, sound packs and presets.
inline constexpr std::uint32_t CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1u << 0;
inline constexpr std::uint32_t CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1u << 1;
inline constexpr std::uint32_t CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1u << 2;
inline constexpr std::uint32_t CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1u << 3;

// The host's receiver for one preset file's metadata. begin_preset opens
// each preset in the file; after it answers false the provider stops.
struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void(CLAP_ABI* on_error)(const clap_preset_discovery_metadata_receiver* receiver, std::int32_t os_error,
                             const char* error_message);
    bool(CLAP_ABI* begin_preset)(const clap_preset_discovery_metadata_receiver* receiver, const char* name,
                                 const char* load_key);
    void(CLAP_ABI* add_plugin_id)(const clap_preset_discovery_metadata_receiver* receiver,
                                  const clap_universal_plugin_id* plugin_id);
    void(CLAP_ABI* set_soundpack_id)(const clap_preset_discovery_metadata_receiver* receiver,
                                     const char* soundpack_id);
    void(CLAP_ABI* set_flags)(const clap_preset_discovery_metadata_receiver* receiver, std::uint32_t flags);
    void(CLAP_ABI* add_creator)(const clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void(CLAP_ABI* set_description)(const clap_preset_discovery_metadata_receiver* receiver,
                                    const char* description);
    void(CLAP_ABI* set_timestamps)(const clap_preset_discovery_metadata_receiver* receiver,
                                   clap_timestamp creation_time, clap_timestamp modification_time);
    void(CLAP_ABI* add_feature)(const clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void(CLAP_ABI* add_extra_info)(const clap_preset_discovery_metadata_receiver* receiver, const char* key,
                                   const char* value);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_preset_discovery_metadata_receiver) == 44,
              "clap_preset_discovery_metadata_receiver layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_preset_discovery_metadata_receiver) == 88,
              "clap_preset_discovery_metadata_receiver layout");
static_assert(offsetof(clap_preset_discovery_metadata_receiver, set_timestamps) == (sizeof(void*) == 4 ? 32 : 64),
              "clap_preset_discovery_metadata_receiver field offsets");

struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;     // optional
    const char* file_extension;  // without the dot; null or empty for any file
};
static_assert(sizeof(void*) != 4 || sizeof(clap_preset_discovery_filetype) == 12,
              "clap_preset_discovery_filetype layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_preset_discovery_filetype) == 24,
              "clap_preset_discovery_filetype layout");

struct clap_preset_discovery_location {
    std::uint32_t flags;
    const char* name;
    std::uint32_t kind;    // CLAP_PRESET_DISCOVERY_LOCATION_*
    const char* location;  // null for the PLUGIN kind
};
static_assert(sizeof(void*) != 4 || sizeof(clap_preset_discovery_location) == 16,
              "clap_preset_discovery_location layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_preset_discovery_location) == 32,
              "clap_preset_discovery_location layout");
static_assert(offsetof(clap_preset_discovery_location, kind) == (sizeof(void*) == 4 ? 8 : 16) &&
                  offsetof(clap_preset_discovery_location, location) == (sizeof(void*) == 4 ? 12 : 24),
              "clap_preset_discovery_location field offsets");

struct clap_preset_discovery_soundpack {
    std::uint32_t flags;
    const char* id;
    const char* name;
    const char* description;   // optional
    const char* homepage_url;  // optional
    const char* vendor;        // optional
    const char* image_path;    // optional
    clap_timestamp release_timestamp;
};
static_assert(sizeof(void*) != 4 || sizeof(clap_preset_discovery_soundpack) == (kClapI386SysV ? 36 : 40),
              "clap_preset_discovery_soundpack layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_preset_discovery_soundpack) == 64,
              "clap_preset_discovery_soundpack layout");
static_assert(offsetof(clap_preset_discovery_soundpack, release_timestamp) ==
                  (sizeof(void*) == 8 ? 56 : kClapI386SysV ? 28 : 32),
              "clap_preset_discovery_soundpack field offsets");

struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;  // optional
};
static_assert(sizeof(void*) != 4 || sizeof(clap_preset_discovery_provider_descriptor) == 24,
              "clap_preset_discovery_provider_descriptor layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_preset_discovery_provider_descriptor) == 40,
              "clap_preset_discovery_provider_descriptor layout");

// One provider, used from one thread at a time. init declares its
// filetypes, locations and sound packs to the indexer.
struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor* desc;
    void* provider_data;
    bool(CLAP_ABI* init)(const clap_preset_discovery_provider* provider);
    void(CLAP_ABI* destroy)(const clap_preset_discovery_provider* provider);
    bool(CLAP_ABI* get_metadata)(const clap_preset_discovery_provider* provider, std::uint32_t location_kind,
                                 const char* location,
                                 const clap_preset_discovery_metadata_receiver* metadata_receiver);
    const void*(CLAP_ABI* get_extension)(const clap_preset_discovery_provider* provider,
                                         const char* extension_id);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_preset_discovery_provider) == 24,
              "clap_preset_discovery_provider layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_preset_discovery_provider) == 48,
              "clap_preset_discovery_provider layout");

// The host side a provider declares to; used from one thread at a time.
struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;   // optional
    const char* url;      // optional
    const char* version;  // optional
    void* indexer_data;
    bool(CLAP_ABI* declare_filetype)(const clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_filetype* filetype);
    bool(CLAP_ABI* declare_location)(const clap_preset_discovery_indexer* indexer,
                                     const clap_preset_discovery_location* location);
    bool(CLAP_ABI* declare_soundpack)(const clap_preset_discovery_indexer* indexer,
                                      const clap_preset_discovery_soundpack* soundpack);
    const void*(CLAP_ABI* get_extension)(const clap_preset_discovery_indexer* indexer, const char* extension_id);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_preset_discovery_indexer) == 48,
              "clap_preset_discovery_indexer layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_preset_discovery_indexer) == 88,
              "clap_preset_discovery_indexer layout");
static_assert(offsetof(clap_preset_discovery_indexer, indexer_data) == (sizeof(void*) == 4 ? 28 : 48) &&
                  offsetof(clap_preset_discovery_indexer, get_extension) == (sizeof(void*) == 4 ? 44 : 80),
              "clap_preset_discovery_indexer field offsets");

// All functions thread-safe; create answers null for an unknown id.
struct clap_preset_discovery_factory {
    std::uint32_t(CLAP_ABI* count)(const clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor*(CLAP_ABI* get_descriptor)(
        const clap_preset_discovery_factory* factory, std::uint32_t index);
    const clap_preset_discovery_provider*(CLAP_ABI* create)(const clap_preset_discovery_factory* factory,
                                                            const clap_preset_discovery_indexer* indexer,
                                                            const char* provider_id);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_preset_discovery_factory) == 12,
              "clap_preset_discovery_factory layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_preset_discovery_factory) == 24,
              "clap_preset_discovery_factory layout");

// ---- Extension: audio ports --------------------------------------------------

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

// clap_audio_port_info.flags
inline constexpr std::uint32_t CLAP_AUDIO_PORT_IS_MAIN = 1u << 0;  // at most one each way, at index 0
inline constexpr std::uint32_t CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1;
inline constexpr std::uint32_t CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2;
inline constexpr std::uint32_t CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3;

struct clap_audio_port_info {
    clap_id id;  // stable; inputs and outputs may share ids
    char name[CLAP_NAME_SIZE];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;  // CLAP_PORT_MONO, CLAP_PORT_STEREO, ...; null or empty for any
    clap_id in_place_pair;  // the port that may share this one's buffer, or CLAP_INVALID_ID
};
static_assert(sizeof(void*) != 4 || sizeof(clap_audio_port_info) == 276, "clap_audio_port_info layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_audio_port_info) == 288, "clap_audio_port_info layout");
static_assert(offsetof(clap_audio_port_info, flags) == 260 &&
                  offsetof(clap_audio_port_info, port_type) == (sizeof(void*) == 4 ? 268 : 272) &&
                  offsetof(clap_audio_port_info, in_place_pair) == (sizeof(void*) == 4 ? 272 : 280),
              "clap_audio_port_info field offsets");

// Asked while deactivated, on the main thread.
struct clap_plugin_audio_ports {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t index, bool is_input, clap_audio_port_info* info);
};

// clap_host_audio_ports.rescan flags; all but NAMES only while deactivated.
inline constexpr std::uint32_t CLAP_AUDIO_PORTS_RESCAN_NAMES = 1u << 0;
inline constexpr std::uint32_t CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1u << 1;
inline constexpr std::uint32_t CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1u << 2;
inline constexpr std::uint32_t CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1u << 3;
inline constexpr std::uint32_t CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1u << 4;
inline constexpr std::uint32_t CLAP_AUDIO_PORTS_RESCAN_LIST = 1u << 5;

struct clap_host_audio_ports {
    bool(CLAP_ABI* is_rescan_flag_supported)(const clap_host* host, std::uint32_t flag);
    void(CLAP_ABI* rescan)(const clap_host* host, std::uint32_t flags);
};
static_assert(sizeof(void*) != 4 || (sizeof(clap_plugin_audio_ports) == 8 && sizeof(clap_host_audio_ports) == 8),
              "audio ports layout");
static_assert(sizeof(void*) != 8 || (sizeof(clap_plugin_audio_ports) == 16 && sizeof(clap_host_audio_ports) == 16),
              "audio ports layout");

// ---- Extension: audio ports configurations ------------------------------------

inline constexpr char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";
inline constexpr char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO[] = "clap.audio-ports-config-info/1";
// The last draft's id of the info extension; same interface.
inline constexpr char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT[] = "clap.audio-ports-config-info/draft-0";

// A named choice of main ports, such as "Mono" or "Stereo".
struct clap_audio_ports_config {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    std::uint32_t input_port_count;
    std::uint32_t output_port_count;
    bool has_main_input;
    std::uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    std::uint32_t main_output_channel_count;
    const char* main_output_port_type;
};
static_assert(sizeof(void*) != 4 || sizeof(clap_audio_ports_config) == 292, "clap_audio_ports_config layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_audio_ports_config) == 304, "clap_audio_ports_config layout");
static_assert(offsetof(clap_audio_ports_config, has_main_input) == 268 &&
                  offsetof(clap_audio_ports_config, main_input_channel_count) == 272 &&
                  offsetof(clap_audio_ports_config, main_input_port_type) == (sizeof(void*) == 4 ? 276 : 280) &&
                  offsetof(clap_audio_ports_config, has_main_output) == (sizeof(void*) == 4 ? 280 : 288) &&
                  offsetof(clap_audio_ports_config, main_output_port_type) == (sizeof(void*) == 4 ? 288 : 296),
              "clap_audio_ports_config field offsets");

// On the main thread; select only while deactivated, and the host scans
// the audio ports again after it succeeds.
struct clap_plugin_audio_ports_config {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t index, clap_audio_ports_config* config);
    bool(CLAP_ABI* select)(const clap_plugin* plugin, clap_id config_id);
};

struct clap_plugin_audio_ports_config_info {
    clap_id(CLAP_ABI* current_config)(const clap_plugin* plugin);  // CLAP_INVALID_ID if none of the list
    bool(CLAP_ABI* get)(const clap_plugin* plugin, clap_id config_id, std::uint32_t port_index, bool is_input,
                        clap_audio_port_info* info);
};

struct clap_host_audio_ports_config {
    void(CLAP_ABI* rescan)(const clap_host* host);
};
static_assert(sizeof(void*) != 4 || (sizeof(clap_plugin_audio_ports_config) == 12 &&
                                     sizeof(clap_plugin_audio_ports_config_info) == 8 &&
                                     sizeof(clap_host_audio_ports_config) == 4),
              "audio ports config layout");
static_assert(sizeof(void*) != 8 || (sizeof(clap_plugin_audio_ports_config) == 24 &&
                                     sizeof(clap_plugin_audio_ports_config_info) == 16 &&
                                     sizeof(clap_host_audio_ports_config) == 8),
              "audio ports config layout");

// ---- Extension: parameters ---------------------------------------------------

inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";

// clap_param_info.flags
using clap_param_info_flags = std::uint32_t;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_STEPPED = 1u << 0;  // integer values (truncated)
inline constexpr clap_param_info_flags CLAP_PARAM_IS_PERIODIC = 1u << 1;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_HIDDEN = 1u << 2;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_READONLY = 1u << 3;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_BYPASS = 1u << 4;  // stepped, 0 off and 1 on
inline constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE = 1u << 5;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE = 1u << 10;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14;
inline constexpr clap_param_info_flags CLAP_PARAM_REQUIRES_PROCESS = 1u << 15;  // changes only through process()
inline constexpr clap_param_info_flags CLAP_PARAM_IS_ENUM = 1u << 16;           // with IS_STEPPED, every value named

struct clap_param_info {
    clap_id id;  // stable for ever
    clap_param_info_flags flags;
    void* cookie;  // the plug-in's own, handed back in events; hosts may pass null
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];  // '/'-separated group path, may be empty
    double min_value;
    double max_value;
    double default_value;
};
static_assert(sizeof(void*) != 4 || sizeof(clap_param_info) == (kClapI386SysV ? 1316 : 1320),
              "clap_param_info layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_param_info) == 1320, "clap_param_info layout");
static_assert(offsetof(clap_param_info, cookie) == 8 &&
                  offsetof(clap_param_info, name) == (sizeof(void*) == 4 ? 12 : 16) &&
                  offsetof(clap_param_info, module) == (sizeof(void*) == 4 ? 268 : 272),
              "clap_param_info field offsets");
static_assert(offsetof(clap_param_info, min_value) == (kClapI386SysV ? 1292 : 1296) &&
                  offsetof(clap_param_info, default_value) == (kClapI386SysV ? 1308 : 1312),
              "clap_param_info field offsets");

// On the main thread, but flush: on the audio thread while active, never
// at the same time as process().
struct clap_plugin_params {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);
    bool(CLAP_ABI* get_info)(const clap_plugin* plugin, std::uint32_t param_index, clap_param_info* param_info);
    bool(CLAP_ABI* get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
    bool(CLAP_ABI* value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                                  std::uint32_t out_buffer_capacity);
    bool(CLAP_ABI* text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                                  double* out_value);
    void(CLAP_ABI* flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_plugin_params) == 24, "clap_plugin_params layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_plugin_params) == 48, "clap_plugin_params layout");

// clap_host_params.rescan flags
using clap_param_rescan_flags = std::uint32_t;
inline constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_VALUES = 1u << 0;
inline constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_TEXT = 1u << 1;
inline constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_INFO = 1u << 2;
inline constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_ALL = 1u << 3;  // only while deactivated

// clap_host_params.clear flags
using clap_param_clear_flags = std::uint32_t;
inline constexpr clap_param_clear_flags CLAP_PARAM_CLEAR_ALL = 1u << 0;
inline constexpr clap_param_clear_flags CLAP_PARAM_CLEAR_AUTOMATIONS = 1u << 1;
inline constexpr clap_param_clear_flags CLAP_PARAM_CLEAR_MODULATIONS = 1u << 2;

// rescan and clear on the main thread; request_flush from any thread but
// the audio thread.
struct clap_host_params {
    void(CLAP_ABI* rescan)(const clap_host* host, clap_param_rescan_flags flags);
    void(CLAP_ABI* clear)(const clap_host* host, clap_id param_id, clap_param_clear_flags flags);
    void(CLAP_ABI* request_flush)(const clap_host* host);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_host_params) == 12, "clap_host_params layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_host_params) == 24, "clap_host_params layout");

// ---- Extension: state --------------------------------------------------------

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

struct clap_plugin_state {
    bool(CLAP_ABI* save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool(CLAP_ABI* load)(const clap_plugin* plugin, const clap_istream* stream);
};
struct clap_host_state {
    void(CLAP_ABI* mark_dirty)(const clap_host* host);
};
static_assert(sizeof(void*) != 4 || (sizeof(clap_plugin_state) == 8 && sizeof(clap_host_state) == 4), "state layout");
static_assert(sizeof(void*) != 8 || (sizeof(clap_plugin_state) == 16 && sizeof(clap_host_state) == 8), "state layout");

// ---- Extension: latency ------------------------------------------------------

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

// Asked while activating or active; changed only from within activate().
struct clap_plugin_latency {
    std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);
};
struct clap_host_latency {
    void(CLAP_ABI* changed)(const clap_host* host);
};

// ---- Extension: render -------------------------------------------------------

inline constexpr char CLAP_EXT_RENDER[] = "clap.render";

using clap_plugin_render_mode = std::int32_t;
inline constexpr clap_plugin_render_mode CLAP_RENDER_REALTIME = 0;
inline constexpr clap_plugin_render_mode CLAP_RENDER_OFFLINE = 1;

struct clap_plugin_render {
    bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin* plugin);
    bool(CLAP_ABI* set)(const clap_plugin* plugin, clap_plugin_render_mode mode);
};

// ---- Extension: tail ---------------------------------------------------------

inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

// get answers frames; INT32_MAX or more means an endless tail.
struct clap_plugin_tail {
    std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);
};
struct clap_host_tail {
    void(CLAP_ABI* changed)(const clap_host* host);  // from the audio thread
};
static_assert(sizeof(void*) != 4 || (sizeof(clap_plugin_latency) == 4 && sizeof(clap_host_latency) == 4 &&
                                     sizeof(clap_plugin_render) == 8 && sizeof(clap_plugin_tail) == 4 &&
                                     sizeof(clap_host_tail) == 4),
              "latency, render and tail layouts");
static_assert(sizeof(void*) != 8 || (sizeof(clap_plugin_latency) == 8 && sizeof(clap_host_latency) == 8 &&
                                     sizeof(clap_plugin_render) == 16 && sizeof(clap_plugin_tail) == 8 &&
                                     sizeof(clap_host_tail) == 8),
              "latency, render and tail layouts");

// ---- Extension: thread check (host) ------------------------------------------

inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

struct clap_host_thread_check {
    bool(CLAP_ABI* is_main_thread)(const clap_host* host);
    bool(CLAP_ABI* is_audio_thread)(const clap_host* host);
};

// ---- Extension: log (host) ---------------------------------------------------

inline constexpr char CLAP_EXT_LOG[] = "clap.log";

using clap_log_severity = std::int32_t;
inline constexpr clap_log_severity CLAP_LOG_DEBUG = 0;
inline constexpr clap_log_severity CLAP_LOG_INFO = 1;
inline constexpr clap_log_severity CLAP_LOG_WARNING = 2;
inline constexpr clap_log_severity CLAP_LOG_ERROR = 3;
inline constexpr clap_log_severity CLAP_LOG_FATAL = 4;
inline constexpr clap_log_severity CLAP_LOG_HOST_MISBEHAVING = 5;    // a host broke the rules
inline constexpr clap_log_severity CLAP_LOG_PLUGIN_MISBEHAVING = 6;  // a plug-in broke the rules

struct clap_host_log {
    void(CLAP_ABI* log)(const clap_host* host, clap_log_severity severity, const char* msg);  // any thread
};
static_assert(sizeof(void*) != 4 || (sizeof(clap_host_thread_check) == 8 && sizeof(clap_host_log) == 4),
              "thread check and log layouts");
static_assert(sizeof(void*) != 8 || (sizeof(clap_host_thread_check) == 16 && sizeof(clap_host_log) == 8),
              "thread check and log layouts");

// ---- Extension: gui ----------------------------------------------------------

inline constexpr char CLAP_EXT_GUI[] = "clap.gui";

// Window systems; sizes are physical pixels but for cocoa's logical ones.
inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr char CLAP_WINDOW_API_COCOA[] = "cocoa";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_WINDOW_API_WAYLAND[] = "wayland";  // floating windows only

using clap_hwnd = void*;
using clap_nsview = void*;
using clap_xwnd = unsigned long;  // an X11 Window id

// A window of the host's, read through the member its api names.
struct clap_window {
    const char* api;  // one of CLAP_WINDOW_API_*
    union {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
};
static_assert(sizeof(void*) != 4 || sizeof(clap_window) == 8, "clap_window layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_window) == 16, "clap_window layout");
static_assert(offsetof(clap_window, x11) == sizeof(void*) && offsetof(clap_window, win32) == sizeof(void*),
              "clap_window field offsets");

struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;  // with both resizes; then width:height below
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};
static_assert(sizeof(clap_gui_resize_hints) == 12 && offsetof(clap_gui_resize_hints, aspect_ratio_width) == 4,
              "clap_gui_resize_hints layout");

// All on the main thread. An embedded window: create, set_scale, get_size
// (or set_size), set_parent, show; a floating one: create, set_transient,
// suggest_title, show.
struct clap_plugin_gui {
    bool(CLAP_ABI* is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
    // Points *api at one of the CLAP_WINDOW_API_* strings, not a copy.
    bool(CLAP_ABI* get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
    bool(CLAP_ABI* create)(const clap_plugin* plugin, const char* api, bool is_floating);
    void(CLAP_ABI* destroy)(const clap_plugin* plugin);
    bool(CLAP_ABI* set_scale)(const clap_plugin* plugin, double scale);
    bool(CLAP_ABI* get_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_ABI* can_resize)(const clap_plugin* plugin);
    bool(CLAP_ABI* get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
    bool(CLAP_ABI* adjust_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_ABI* set_size)(const clap_plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool(CLAP_ABI* set_parent)(const clap_plugin* plugin, const clap_window* window);
    bool(CLAP_ABI* set_transient)(const clap_plugin* plugin, const clap_window* window);
    void(CLAP_ABI* suggest_title)(const clap_plugin* plugin, const char* title);
    bool(CLAP_ABI* show)(const clap_plugin* plugin);
    bool(CLAP_ABI* hide)(const clap_plugin* plugin);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_plugin_gui) == 60, "clap_plugin_gui layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_plugin_gui) == 120, "clap_plugin_gui layout");
static_assert(offsetof(clap_plugin_gui, set_parent) == 10 * sizeof(void*) &&
                  offsetof(clap_plugin_gui, hide) == 14 * sizeof(void*),
              "clap_plugin_gui field offsets");

// From any thread. request_resize answering true means the host takes the
// size and will not call set_size for it.
struct clap_host_gui {
    void(CLAP_ABI* resize_hints_changed)(const clap_host* host);
    bool(CLAP_ABI* request_resize)(const clap_host* host, std::uint32_t width, std::uint32_t height);
    bool(CLAP_ABI* request_show)(const clap_host* host);
    bool(CLAP_ABI* request_hide)(const clap_host* host);
    // The window was closed or lost; with was_destroyed the host calls destroy().
    void(CLAP_ABI* closed)(const clap_host* host, bool was_destroyed);
};
static_assert(sizeof(void*) != 4 || sizeof(clap_host_gui) == 20, "clap_host_gui layout");
static_assert(sizeof(void*) != 8 || sizeof(clap_host_gui) == 40, "clap_host_gui layout");

// ---- Extension: timer support -------------------------------------------------

inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

struct clap_plugin_timer_support {
    void(CLAP_ABI* on_timer)(const clap_plugin* plugin, clap_id timer_id);
};
// The host may lengthen short periods; 30 Hz should be granted.
struct clap_host_timer_support {
    bool(CLAP_ABI* register_timer)(const clap_host* host, std::uint32_t period_ms, clap_id* timer_id);
    bool(CLAP_ABI* unregister_timer)(const clap_host* host, clap_id timer_id);
};
static_assert(sizeof(void*) != 4 ||
                  (sizeof(clap_plugin_timer_support) == 4 && sizeof(clap_host_timer_support) == 8),
              "timer support layout");
static_assert(sizeof(void*) != 8 ||
                  (sizeof(clap_plugin_timer_support) == 8 && sizeof(clap_host_timer_support) == 16),
              "timer support layout");

// ---- Extension: POSIX file descriptors ----------------------------------------

inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

using clap_posix_fd_flags = std::uint32_t;
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_READ = 1u << 0;
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_WRITE = 1u << 1;
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_ERROR = 1u << 2;

// on_fd is level-triggered: a writable descriptor keeps calling it.
struct clap_plugin_posix_fd_support {
    void(CLAP_ABI* on_fd)(const clap_plugin* plugin, int fd, clap_posix_fd_flags flags);
};
struct clap_host_posix_fd_support {
    bool(CLAP_ABI* register_fd)(const clap_host* host, int fd, clap_posix_fd_flags flags);
    bool(CLAP_ABI* modify_fd)(const clap_host* host, int fd, clap_posix_fd_flags flags);
    bool(CLAP_ABI* unregister_fd)(const clap_host* host, int fd);
};
static_assert(sizeof(void*) != 4 ||
                  (sizeof(clap_plugin_posix_fd_support) == 4 && sizeof(clap_host_posix_fd_support) == 12),
              "posix fd support layout");
static_assert(sizeof(void*) != 8 ||
                  (sizeof(clap_plugin_posix_fd_support) == 8 && sizeof(clap_host_posix_fd_support) == 24),
              "posix fd support layout");

// ---- Extension: preset load --------------------------------------------------

inline constexpr char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
// The last draft's id; same interface.
inline constexpr char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

// location_kind is a CLAP_PRESET_DISCOVERY_LOCATION_* value; load_key names
// a preset inside a container file, or is null.
struct clap_plugin_preset_load {
    bool(CLAP_ABI* from_location)(const clap_plugin* plugin, std::uint32_t location_kind, const char* location,
                                  const char* load_key);
};
struct clap_host_preset_load {
    // os_error is 0 when no system error applies.
    void(CLAP_ABI* on_error)(const clap_host* host, std::uint32_t location_kind, const char* location,
                             const char* load_key, std::int32_t os_error, const char* msg);
    void(CLAP_ABI* loaded)(const clap_host* host, std::uint32_t location_kind, const char* location,
                           const char* load_key);
};
static_assert(sizeof(void*) != 4 || (sizeof(clap_plugin_preset_load) == 4 && sizeof(clap_host_preset_load) == 8),
              "preset load layout");
static_assert(sizeof(void*) != 8 || (sizeof(clap_plugin_preset_load) == 8 && sizeof(clap_host_preset_load) == 16),
              "preset load layout");
