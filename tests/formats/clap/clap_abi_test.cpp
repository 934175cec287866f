// The CLAP interface's ids and numbers against the values its public
// headers give; the record layouts are checked where they are declared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/clap/clap_abi.h"

namespace {

// A host matches these byte for byte: one wrong character and it never
// finds the extension.
TEST(ClapAbi, IdsAreTheInterfaceStrings) {
    // Each row sets the header's constant beside a literal typed out here, so a change to the
    // constant cannot carry the expectation along with it. "mono" and "stereo" stand twice because
    // the port type and the plug-in feature are separate constants with the same text. An id
    // without a row goes unchecked and nothing reports it, so a new constant needs its own row.
    const struct {
        const char* id;
        const char* expected;
    } cases[] = {
        {kClapEntrySymbol, "clap_entry"},
        {CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory"},
        {CLAP_PRESET_DISCOVERY_FACTORY_ID, "clap.preset-discovery-factory/2"},
        {CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT, "clap.preset-discovery-factory/draft-2"},
        {CLAP_EXT_AUDIO_PORTS, "clap.audio-ports"},
        {CLAP_EXT_AUDIO_PORTS_CONFIG, "clap.audio-ports-config"},
        {CLAP_EXT_AUDIO_PORTS_CONFIG_INFO, "clap.audio-ports-config-info/1"},
        {CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT, "clap.audio-ports-config-info/draft-0"},
        {CLAP_EXT_PARAMS, "clap.params"},
        {CLAP_EXT_STATE, "clap.state"},
        {CLAP_EXT_LATENCY, "clap.latency"},
        {CLAP_EXT_RENDER, "clap.render"},
        {CLAP_EXT_TAIL, "clap.tail"},
        {CLAP_EXT_THREAD_CHECK, "clap.thread-check"},
        {CLAP_EXT_LOG, "clap.log"},
        {CLAP_EXT_GUI, "clap.gui"},
        {CLAP_EXT_TIMER_SUPPORT, "clap.timer-support"},
        {CLAP_EXT_POSIX_FD_SUPPORT, "clap.posix-fd-support"},
        {CLAP_EXT_PRESET_LOAD, "clap.preset-load/2"},
        {CLAP_EXT_PRESET_LOAD_COMPAT, "clap.preset-load.draft/2"},
        {CLAP_PORT_MONO, "mono"},
        {CLAP_PORT_STEREO, "stereo"},
        {CLAP_WINDOW_API_WIN32, "win32"},
        {CLAP_WINDOW_API_COCOA, "cocoa"},
        {CLAP_WINDOW_API_X11, "x11"},
        {CLAP_WINDOW_API_WAYLAND, "wayland"},
        {CLAP_PLUGIN_FEATURE_INSTRUMENT, "instrument"},
        {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, "audio-effect"},
        {CLAP_PLUGIN_FEATURE_NOTE_EFFECT, "note-effect"},
        {CLAP_PLUGIN_FEATURE_NOTE_DETECTOR, "note-detector"},
        {CLAP_PLUGIN_FEATURE_ANALYZER, "analyzer"},
        {CLAP_PLUGIN_FEATURE_COMPRESSOR, "compressor"},
        {CLAP_PLUGIN_FEATURE_EXPANDER, "expander"},
        {CLAP_PLUGIN_FEATURE_GATE, "gate"},
        {CLAP_PLUGIN_FEATURE_LIMITER, "limiter"},
        {CLAP_PLUGIN_FEATURE_MIXING, "mixing"},
        {CLAP_PLUGIN_FEATURE_MASTERING, "mastering"},
        {CLAP_PLUGIN_FEATURE_MONO, "mono"},
        {CLAP_PLUGIN_FEATURE_STEREO, "stereo"},
    };
    // EXPECT_STREQ compares the characters; == on two const char* would compare addresses, which
    // may differ for equal text. It does not stop at a mismatch, so one run shows every wrong id.
    for (const auto& c : cases) EXPECT_STREQ(c.id, c.expected);
}

// These numbers cross between host and plug-in as bare integers, so a renumbered constant still
// compiles on both sides and is simply misread by the other. The expected column is therefore
// written out as literals and not built from other constants.
TEST(ClapAbi, NumbersAreTheInterfaceValues) {
    const struct {
        // Printed on a failure. Many rows share a number, 0 alone stands for a note-on, a process
        // error and a debug log line, so the two values would not tell which row failed.
        const char* name;
        // Signed 64 bits hold every value here exactly. CLAP_INVALID_ID stays 4294967295, where a
        // 32-bit signed field would have no room for it, and the two time factors are 2147483648,
        // one more than the largest 32-bit signed number.
        std::int64_t value;
        std::int64_t expected;
    } cases[] = {
        {"CLAP_VERSION.major", CLAP_VERSION.major, 1},
        {"CLAP_VERSION.minor", CLAP_VERSION.minor, 2},
        {"CLAP_VERSION.revision", CLAP_VERSION.revision, 1},
        {"CLAP_INVALID_ID", CLAP_INVALID_ID, 0xFFFFFFFF},
        {"CLAP_NAME_SIZE", CLAP_NAME_SIZE, 256},
        {"CLAP_PATH_SIZE", CLAP_PATH_SIZE, 1024},
        {"CLAP_BEATTIME_FACTOR", CLAP_BEATTIME_FACTOR, 2147483648},
        {"CLAP_SECTIME_FACTOR", CLAP_SECTIME_FACTOR, 2147483648},
        {"CLAP_TIMESTAMP_UNKNOWN", static_cast<std::int64_t>(CLAP_TIMESTAMP_UNKNOWN), 0},
        {"CLAP_CORE_EVENT_SPACE_ID", CLAP_CORE_EVENT_SPACE_ID, 0},
        {"CLAP_EVENT_NOTE_ON", CLAP_EVENT_NOTE_ON, 0},
        {"CLAP_EVENT_NOTE_OFF", CLAP_EVENT_NOTE_OFF, 1},
        {"CLAP_EVENT_NOTE_CHOKE", CLAP_EVENT_NOTE_CHOKE, 2},
        {"CLAP_EVENT_NOTE_END", CLAP_EVENT_NOTE_END, 3},
        {"CLAP_EVENT_NOTE_EXPRESSION", CLAP_EVENT_NOTE_EXPRESSION, 4},
        {"CLAP_EVENT_PARAM_VALUE", CLAP_EVENT_PARAM_VALUE, 5},
        {"CLAP_EVENT_PARAM_MOD", CLAP_EVENT_PARAM_MOD, 6},
        {"CLAP_EVENT_PARAM_GESTURE_BEGIN", CLAP_EVENT_PARAM_GESTURE_BEGIN, 7},
        {"CLAP_EVENT_PARAM_GESTURE_END", CLAP_EVENT_PARAM_GESTURE_END, 8},
        {"CLAP_EVENT_TRANSPORT", CLAP_EVENT_TRANSPORT, 9},
        {"CLAP_EVENT_MIDI", CLAP_EVENT_MIDI, 10},
        {"CLAP_EVENT_MIDI_SYSEX", CLAP_EVENT_MIDI_SYSEX, 11},
        {"CLAP_EVENT_MIDI2", CLAP_EVENT_MIDI2, 12},
        {"CLAP_PROCESS_ERROR", CLAP_PROCESS_ERROR, 0},
        {"CLAP_PROCESS_CONTINUE", CLAP_PROCESS_CONTINUE, 1},
        {"CLAP_PROCESS_CONTINUE_IF_NOT_QUIET", CLAP_PROCESS_CONTINUE_IF_NOT_QUIET, 2},
        {"CLAP_PROCESS_TAIL", CLAP_PROCESS_TAIL, 3},
        {"CLAP_PROCESS_SLEEP", CLAP_PROCESS_SLEEP, 4},
        {"CLAP_RENDER_REALTIME", CLAP_RENDER_REALTIME, 0},
        {"CLAP_RENDER_OFFLINE", CLAP_RENDER_OFFLINE, 1},
        {"CLAP_LOG_DEBUG", CLAP_LOG_DEBUG, 0},
        {"CLAP_LOG_INFO", CLAP_LOG_INFO, 1},
        {"CLAP_LOG_WARNING", CLAP_LOG_WARNING, 2},
        {"CLAP_LOG_ERROR", CLAP_LOG_ERROR, 3},
        {"CLAP_LOG_FATAL", CLAP_LOG_FATAL, 4},
        {"CLAP_LOG_HOST_MISBEHAVING", CLAP_LOG_HOST_MISBEHAVING, 5},
        {"CLAP_LOG_PLUGIN_MISBEHAVING", CLAP_LOG_PLUGIN_MISBEHAVING, 6},
        {"CLAP_PRESET_DISCOVERY_LOCATION_FILE", CLAP_PRESET_DISCOVERY_LOCATION_FILE, 0},
        {"CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

// Each flag is one bit, at the place the interface gives it.
TEST(ClapAbi, FlagsAreTheInterfaceBits) {
    // The bit numbers start again at 0 for each flag word, so CLAP_EVENT_IS_LIVE and
    // CLAP_TRANSPORT_HAS_TEMPO are both bit 0 without a clash. The two names ending in ALL are
    // single bits too and no masks of their neighbours: CLAP_PARAM_RESCAN_ALL is bit 3, the value
    // 8, and not 7.
    const struct {
        const char* name;
        std::uint32_t value;
        // Counted from 0 at the lowest bit. It must stay within 0 to 31, since shifting a 32-bit
        // one by 32 or more is undefined.
        int bit;
    } cases[] = {
        {"CLAP_EVENT_IS_LIVE", CLAP_EVENT_IS_LIVE, 0},
        {"CLAP_EVENT_DONT_RECORD", CLAP_EVENT_DONT_RECORD, 1},
        {"CLAP_TRANSPORT_HAS_TEMPO", CLAP_TRANSPORT_HAS_TEMPO, 0},
        {"CLAP_TRANSPORT_HAS_BEATS_TIMELINE", CLAP_TRANSPORT_HAS_BEATS_TIMELINE, 1},
        {"CLAP_TRANSPORT_HAS_SECONDS_TIMELINE", CLAP_TRANSPORT_HAS_SECONDS_TIMELINE, 2},
        {"CLAP_TRANSPORT_HAS_TIME_SIGNATURE", CLAP_TRANSPORT_HAS_TIME_SIGNATURE, 3},
        {"CLAP_TRANSPORT_IS_PLAYING", CLAP_TRANSPORT_IS_PLAYING, 4},
        {"CLAP_TRANSPORT_IS_RECORDING", CLAP_TRANSPORT_IS_RECORDING, 5},
        {"CLAP_TRANSPORT_IS_LOOP_ACTIVE", CLAP_TRANSPORT_IS_LOOP_ACTIVE, 6},
        {"CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL", CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL, 7},
        {"CLAP_AUDIO_PORT_IS_MAIN", CLAP_AUDIO_PORT_IS_MAIN, 0},
        {"CLAP_AUDIO_PORT_SUPPORTS_64BITS", CLAP_AUDIO_PORT_SUPPORTS_64BITS, 1},
        {"CLAP_AUDIO_PORT_PREFERS_64BITS", CLAP_AUDIO_PORT_PREFERS_64BITS, 2},
        {"CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE", CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE, 3},
        {"CLAP_AUDIO_PORTS_RESCAN_NAMES", CLAP_AUDIO_PORTS_RESCAN_NAMES, 0},
        {"CLAP_AUDIO_PORTS_RESCAN_FLAGS", CLAP_AUDIO_PORTS_RESCAN_FLAGS, 1},
        {"CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT", CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT, 2},
        {"CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE", CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE, 3},
        {"CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR", CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR, 4},
        {"CLAP_AUDIO_PORTS_RESCAN_LIST", CLAP_AUDIO_PORTS_RESCAN_LIST, 5},
        {"CLAP_PARAM_IS_STEPPED", CLAP_PARAM_IS_STEPPED, 0},
        {"CLAP_PARAM_IS_PERIODIC", CLAP_PARAM_IS_PERIODIC, 1},
        {"CLAP_PARAM_IS_HIDDEN", CLAP_PARAM_IS_HIDDEN, 2},
        {"CLAP_PARAM_IS_READONLY", CLAP_PARAM_IS_READONLY, 3},
        {"CLAP_PARAM_IS_BYPASS", CLAP_PARAM_IS_BYPASS, 4},
        {"CLAP_PARAM_IS_AUTOMATABLE", CLAP_PARAM_IS_AUTOMATABLE, 5},
        {"CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID", CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID, 6},
        {"CLAP_PARAM_IS_AUTOMATABLE_PER_KEY", CLAP_PARAM_IS_AUTOMATABLE_PER_KEY, 7},
        {"CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL", CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL, 8},
        {"CLAP_PARAM_IS_AUTOMATABLE_PER_PORT", CLAP_PARAM_IS_AUTOMATABLE_PER_PORT, 9},
        {"CLAP_PARAM_IS_MODULATABLE", CLAP_PARAM_IS_MODULATABLE, 10},
        {"CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID", CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID, 11},
        {"CLAP_PARAM_IS_MODULATABLE_PER_KEY", CLAP_PARAM_IS_MODULATABLE_PER_KEY, 12},
        {"CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL", CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL, 13},
        {"CLAP_PARAM_IS_MODULATABLE_PER_PORT", CLAP_PARAM_IS_MODULATABLE_PER_PORT, 14},
        {"CLAP_PARAM_REQUIRES_PROCESS", CLAP_PARAM_REQUIRES_PROCESS, 15},
        {"CLAP_PARAM_IS_ENUM", CLAP_PARAM_IS_ENUM, 16},
        {"CLAP_PARAM_RESCAN_VALUES", CLAP_PARAM_RESCAN_VALUES, 0},
        {"CLAP_PARAM_RESCAN_TEXT", CLAP_PARAM_RESCAN_TEXT, 1},
        {"CLAP_PARAM_RESCAN_INFO", CLAP_PARAM_RESCAN_INFO, 2},
        {"CLAP_PARAM_RESCAN_ALL", CLAP_PARAM_RESCAN_ALL, 3},
        {"CLAP_PARAM_CLEAR_ALL", CLAP_PARAM_CLEAR_ALL, 0},
        {"CLAP_PARAM_CLEAR_AUTOMATIONS", CLAP_PARAM_CLEAR_AUTOMATIONS, 1},
        {"CLAP_PARAM_CLEAR_MODULATIONS", CLAP_PARAM_CLEAR_MODULATIONS, 2},
        {"CLAP_POSIX_FD_READ", CLAP_POSIX_FD_READ, 0},
        {"CLAP_POSIX_FD_WRITE", CLAP_POSIX_FD_WRITE, 1},
        {"CLAP_POSIX_FD_ERROR", CLAP_POSIX_FD_ERROR, 2},
        {"CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT", CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, 0},
        {"CLAP_PRESET_DISCOVERY_IS_USER_CONTENT", CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, 1},
        {"CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT", CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT, 2},
        {"CLAP_PRESET_DISCOVERY_IS_FAVORITE", CLAP_PRESET_DISCOVERY_IS_FAVORITE, 3},
    };
    // Equality rather than a mask test, so a flag with a second bit set fails as well.
    // CLAP_PARAM_IS_ENUM at bit 16 must be exactly 65536. The one is unsigned to match the type of
    // the value and to keep a shift up to bit 31 well defined.
    for (const auto& c : cases) EXPECT_EQ(c.value, std::uint32_t{1} << c.bit) << c.name;
}

// Versions 0.x were development versions with other layouts; every 1.x and
// later one shares this interface.
TEST(ClapAbi, OnlyReleasedVersionsAreCompatible) {
    // The rows stand on both sides of the border between 0 and 1. {0, 99, 99} shows that a high
    // minor and revision do not make up for a major of 0, and {1, 3, 0} and {2, 0, 0} show that a
    // version newer than the 1.2.1 of CLAP_VERSION is still accepted.
    const struct {
        clap_version version;
        bool compatible;
    } cases[] = {
        {{0, 0, 0}, false}, {{0, 16, 0}, false}, {{0, 99, 99}, false}, {{1, 0, 0}, true},
        {{1, 2, 1}, true},  {{1, 3, 0}, true},   {{2, 0, 0}, true},
    };
    // The comparison itself prints only two booleans, so the three parts of the version are added
    // to tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(clap_version_is_compatible(c.version), c.compatible)
            << c.version.major << '.' << c.version.minor << '.' << c.version.revision;
}

// A host's event list keeps copies of size bytes from the header on, as the
// interface has it; a parameter event read back from such a copy is whole.
TEST(ClapAbi, EventsTravelAsTheirSizeInBytes) {
    // Plays the host's queue. Each event is kept as a byte vector of its own length, because
    // events of different types differ in size and the sender's object need not live on after the
    // push.
    struct CopyingList {
        std::vector<std::vector<unsigned char>> events;
    } list;
    // The callback captures nothing, as only such a lambda converts to the plain function pointer
    // the interface holds. It finds its list through ctx instead, so list must outlive out.
    clap_output_events out{&list, [](const clap_output_events* self, const clap_event_header* event) {
                               const auto* bytes = reinterpret_cast<const unsigned char*>(event);
                               // Copies from the header's address for the size the header states.
                               // The header is the first member of every event, so the bytes after
                               // it are the event's own fields. A size of the header alone would
                               // drop param_id and value without any error at this point.
                               static_cast<CopyingList*>(self->ctx)->events.emplace_back(bytes, bytes + event->size);
                               return true;
                           }};

    // Only its address matters: the cookie is an opaque pointer that has to come back unchanged.
    int cookie = 0;
    clap_event_param_value value{};
    // The order is size, time, space, type, flags. The size is that of the whole event and not of
    // its header, since it is what the list copies by. The time of 17 is there to be recognised
    // when read back.
    value.header = {sizeof(value), 17, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_IS_LIVE};
    value.param_id = 3;
    value.cookie = &cookie;
    // In CLAP, -1 in these four fields means that no particular note, port, channel or key is
    // addressed. It also shows that signed fields survive the copy.
    value.note_id = -1;
    value.port_index = -1;
    value.channel = -1;
    value.key = -1;
    // -12.5 is exact in binary, so the copy can be compared with plain equality.
    value.value = -12.5;
    clap_event_param_gesture gesture{};
    // A second event of another type and without a value field, so the list must go by each
    // event's own size and not by one fixed length.
    gesture.header = {sizeof(gesture), 17, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_END, 0};
    gesture.param_id = 3;
    // The list is given the address of the header inside the event, not a separate header. With a
    // lone header, copying header.size bytes would read past its end.
    ASSERT_TRUE(out.try_push(&out, &value.header));
    ASSERT_TRUE(out.try_push(&out, &gesture.header));

    // An assertion that ends the test, because events[0] and events[1] are indexed from here on.
    ASSERT_EQ(list.events.size(), 2u);
    ASSERT_EQ(list.events[0].size(), sizeof(clap_event_param_value));
    clap_event_param_value copy;
    // Copied into a real object rather than cast in place: the vector holds plain bytes, and
    // reading them through an event pointer would break the aliasing rules. The size check above
    // guarantees that there are sizeof(copy) bytes to read.
    std::memcpy(&copy, list.events[0].data(), sizeof(copy));
    EXPECT_EQ(copy.header.type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(copy.header.time, 17u);
    EXPECT_EQ(copy.header.flags, CLAP_EVENT_IS_LIVE);
    EXPECT_EQ(copy.param_id, 3u);
    EXPECT_EQ(copy.cookie, &cookie);
    EXPECT_EQ(copy.key, -1);
    EXPECT_EQ(copy.value, -12.5);
    ASSERT_EQ(list.events[1].size(), sizeof(clap_event_param_gesture));
    // The header alone is read here, as a host does first to learn the type before it picks the
    // full structure. It fits, since the stored gesture begins with a header.
    clap_event_header second;
    std::memcpy(&second, list.events[1].data(), sizeof(second));
    EXPECT_EQ(second.type, CLAP_EVENT_PARAM_GESTURE_END);
}

}  // namespace
