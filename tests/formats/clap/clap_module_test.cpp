// The built CLAP module through its clap_entry, as a host sees it: the
// entry and factories, the descriptor, every extension's answers, state
// saved and loaded (and refused), and the factory programs as presets.
#include <cmath>
#include <set>

#include "clap_fixture.h"

namespace clap_test {
namespace {

#if defined(_WIN32)
// GuiNamesItsWindowSystemAndResizes uses this pair, so one test body checks on either platform
// both an API that must be accepted and one that must be refused.
constexpr const char* kOwnWindowApi = CLAP_WINDOW_API_WIN32;
constexpr const char* kOtherWindowApi = CLAP_WINDOW_API_X11;
#else
constexpr const char* kOwnWindowApi = CLAP_WINDOW_API_X11;
constexpr const char* kOtherWindowApi = CLAP_WINDOW_API_WIN32;
#endif

// Each test gets a host and a plug-in instance of its own, so values, port configuration and
// activation left by one test do not reach the next. The library behind clapModule() is the part
// they have in common.
class ClapModuleTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use plugin()
    // without testing the instance again.
    void SetUp() override { ASSERT_TRUE(instance.ok()) << instance.error(); }
    const clap_plugin* plugin() const { return instance.plugin(); }

    // Must stay declared before the instance: members are built in order and destroyed in reverse,
    // so the host is there for the whole life of the instance that was given it.
    ClapHost host;
    ClapInstance instance{clapModule(), host, kPluginId};
};

// Which of a block's channel pointers a host hands over; a missing one is null.
struct Channels {
    // By default every channel is handed over, so a case names just what it withholds. In a mono
    // render only the two left flags matter, since the right pointers lie beyond the channel count
    // of 1.
    bool inLeft = true, inRight = true, outLeft = true, outRight = true;
};

// The signal through the instance in blocks of 64 frames (activated at
// 44.1 kHz first if it is not active), with the channels a host leaves out
// passed as null pointers; an output left out stays silent here.
Stereo renderBlocks(ClapInstance& instance, const Stereo& input, Channels present = {}, std::uint32_t channels = 2) {
    constexpr std::uint32_t kBlock = 64;
    // Both channels start at zero, so one whose pointer is withheld can be compared with plain
    // silence afterwards.
    Stereo output{std::vector<float>(input.frames(), 0.0f), std::vector<float>(input.frames(), 0.0f)};
    // An instance the caller has already activated keeps its rate. ADD_FAILURE stands here because
    // the fatal ASSERT macros cannot be used in a function that returns a value.
    if (!instance.active() && !instance.activate(44100.0, 1, kBlock)) {
        ADD_FAILURE() << "not activated";
        return output;
    }
    for (std::size_t done = 0; done < input.frames(); done += kBlock) {
        // The last block takes what is left: 100 frames are rendered as 64 and then 36.
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, input.frames() - done));
        // The cast is there because the buffers of process are not const, while the input signal
        // is.
        float* ins[2] = {present.inLeft ? const_cast<float*>(&input.left[done]) : nullptr,
                         present.inRight ? const_cast<float*>(&input.right[done]) : nullptr};
        float* outs[2] = {present.outLeft ? &output.left[done] : nullptr,
                          present.outRight ? &output.right[done] : nullptr};
        // Stricter than the tests that only rule out CLAP_PROCESS_ERROR: any status other than
        // CONTINUE, a sleep for instance, counts as a failure and ends the render.
        if (instance.process(ins, channels, outs, channels, frames) != CLAP_PROCESS_CONTINUE) {
            ADD_FAILURE() << "process failed at frame " << done;
            break;
        }
    }
    return output;
}

TEST(ClapEntry, NamesOnePluginWithItsDescriptor) {
    const clap_plugin_entry* entry = clapModule().entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(clap_version_is_compatible(entry->clap_version));
    EXPECT_EQ(entry->get_factory("net.gmk-5804-dvq.no-such-factory"), nullptr);
    const clap_plugin_factory* factory = clapModule().pluginFactory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    // The count is 1, so index 1 is the first one past the end and has to give null instead of
    // reading beyond the descriptors.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(clap_version_is_compatible(d->clap_version));
    EXPECT_STREQ(d->id, kPluginId);
    EXPECT_STREQ(d->name, "Gmk-5804-DVQ");
    EXPECT_STREQ(d->vendor, "Gmk");
    EXPECT_STREQ(d->version, "1.0.0");
    // A multiset ignores the order of the features but still counts them, so one listed twice
    // fails the comparison, which a plain set would hide.
    std::multiset<std::string> features;
    // The feature list ends with a null pointer. A null list is skipped and then fails as an empty
    // set, without a crash.
    for (const char* const* f = d->features; f && *f; ++f) features.insert(*f);
    EXPECT_EQ(features, (std::multiset<std::string>{"audio-effect", "compressor", "stereo", "mono"}));
    for (const char* text : {d->url, d->manual_url, d->support_url, d->description})
        EXPECT_NE(text, nullptr) << "hosts print these without looking";
}

TEST(ClapEntry, RefusesUnknownPluginIds) {
    const clap_plugin_factory* factory = clapModule().pluginFactory();
    ASSERT_NE(factory, nullptr);
    ClapHost host;
    // An empty id, a shorter one, one with a digit added and one in capitals: an id has to match
    // exactly, with no prefix match and no folding of case.
    for (const char* id : {"", "net.gmk-5804-dvq", "net.gmk-5804-dvq.compressor2", "NET.GMK-5804-DVQ.COMPRESSOR"})
        EXPECT_EQ(factory->create_plugin(factory, host.host(), id), nullptr) << id;
}

// A host may load the module twice (a scanner and the session): each init
// has its deinit, and the module works until the last one.
TEST(ClapEntry, InitAndDeinitAreCounted) {
    {
        // A second load beside the one clapModule() holds. Within these braces the instance is
        // declared last and so goes first, then its host, then the module, which must outlive the
        // instances created from it.
        ClapModule second;
        ASSERT_TRUE(second.load(DVQ_CLAP_MODULE_PATH)) << second.error();
        ClapHost host;
        ClapInstance instance(second, host, kPluginId);
        EXPECT_TRUE(instance.ok()) << instance.error();
    }
    ClapHost host;
    ClapInstance instance(clapModule(), host, kPluginId);
    ASSERT_TRUE(instance.ok()) << instance.error();
    // Asking for the count calls into the plug-in after the second load is gone, so the code has
    // to be usable still and not just the pointers present.
    EXPECT_EQ(instance.paramCount(), 8u);
}

TEST_F(ClapModuleTest, OffersEveryExtensionAndNoUnknownOne) {
    const struct {
        const char* id;
        // Whether a non-null pointer must come back for the id. The false rows ask for an
        // extension the plug-in lacks, a draft id and an empty id.
        bool expected;
    } cases[] = {
        {CLAP_EXT_AUDIO_PORTS, true},
        {CLAP_EXT_AUDIO_PORTS_CONFIG, true},
        {CLAP_EXT_PARAMS, true},
        {CLAP_EXT_STATE, true},
        {CLAP_EXT_PRESET_LOAD, true},
        {CLAP_EXT_LATENCY, true},
        {CLAP_EXT_RENDER, true},
        {CLAP_EXT_TAIL, true},
        {CLAP_EXT_GUI, true},
        {CLAP_EXT_TIMER_SUPPORT, true},
#if !defined(_WIN32)
        {CLAP_EXT_POSIX_FD_SUPPORT, true},
#endif
        {"clap.note-ports", false},
        {"clap.params.draft", false},
        {"", false},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every id that is answered
    // wrongly.
    for (const auto& c : cases) EXPECT_EQ(instance.extension(c.id) != nullptr, c.expected) << c.id;
}

TEST_F(ClapModuleTest, StereoPortsByDefaultAndMonoWhenChosen) {
    struct Expected {
        std::uint32_t channels;
        const char* type;
    };
    // Run three times below, for the default and after each switch. A failed ASSERT in here leaves
    // only the lambda, so the later checks of the test still run.
    auto check = [&](const Expected& expected) {
        ASSERT_NE(instance.audioPorts, nullptr);
        for (bool input : {true, false}) {
            SCOPED_TRACE(input ? "input" : "output");
            ASSERT_EQ(instance.audioPorts->count(plugin(), input), 1u);
            clap_audio_port_info info{};
            ASSERT_TRUE(instance.audioPorts->get(plugin(), 0, input, &info));
            // The input port has id 0 and the output port id 1, in mono and stereo alike; the ids
            // do not change with the configuration.
            EXPECT_EQ(info.id, input ? 0u : 1u);
            EXPECT_EQ(info.channel_count, expected.channels);
            EXPECT_TRUE(info.flags & CLAP_AUDIO_PORT_IS_MAIN);
            ASSERT_NE(info.port_type, nullptr);
            EXPECT_STREQ(info.port_type, expected.type);
            EXPECT_GT(strnlen(info.name, CLAP_NAME_SIZE), 0u);
            // strnlen gives CLAP_NAME_SIZE when it finds no terminator, so a result below that
            // proves the name ends inside its array.
            EXPECT_LT(strnlen(info.name, CLAP_NAME_SIZE), CLAP_NAME_SIZE);
            // Each direction has one port, so index 1 is the first that must be refused.
            EXPECT_FALSE(instance.audioPorts->get(plugin(), 1, input, &info));
        }
    };
    check({2, CLAP_PORT_STEREO});
    ASSERT_NE(instance.audioPortsConfig, nullptr);
    ASSERT_TRUE(instance.audioPortsConfig->select(plugin(), kMonoConfig));
    check({1, CLAP_PORT_MONO});
    // Going back to stereo shows that the choice can be undone and that the port information
    // follows the latest selection.
    ASSERT_TRUE(instance.audioPortsConfig->select(plugin(), kStereoConfig));
    check({2, CLAP_PORT_STEREO});
}

TEST_F(ClapModuleTest, TwoPortConfigurationsSelectedOnlyWhileDeactivated) {
    const clap_plugin_audio_ports_config* configs = instance.audioPortsConfig;
    ASSERT_NE(configs, nullptr);
    ASSERT_EQ(configs->count(plugin()), 2u);
    // In the order the plug-in lists them: stereo at index 0, mono at index 1. The loop below
    // relies on this order.
    const struct {
        clap_id id;
        std::uint32_t channels;
        const char* type;
    } expected[] = {{kStereoConfig, 2, CLAP_PORT_STEREO}, {kMonoConfig, 1, CLAP_PORT_MONO}};
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        clap_audio_ports_config config{};
        ASSERT_TRUE(configs->get(plugin(), i, &config));
        EXPECT_EQ(config.id, expected[i].id);
        EXPECT_GT(strnlen(config.name, CLAP_NAME_SIZE), 0u);
        EXPECT_EQ(config.input_port_count, 1u);
        EXPECT_EQ(config.output_port_count, 1u);
        EXPECT_TRUE(config.has_main_input);
        EXPECT_TRUE(config.has_main_output);
        EXPECT_EQ(config.main_input_channel_count, expected[i].channels);
        EXPECT_EQ(config.main_output_channel_count, expected[i].channels);
        ASSERT_NE(config.main_input_port_type, nullptr);
        ASSERT_NE(config.main_output_port_type, nullptr);
        EXPECT_STREQ(config.main_input_port_type, expected[i].type);
        EXPECT_STREQ(config.main_output_port_type, expected[i].type);
    }
    clap_audio_ports_config config{};
    // Index 2 is one past the two configurations. The two selects that follow pass ids that have
    // to be refused as unknown.
    EXPECT_FALSE(configs->get(plugin(), 2, &config));
    EXPECT_FALSE(configs->select(plugin(), 2));
    EXPECT_FALSE(configs->select(plugin(), CLAP_INVALID_ID));

    ASSERT_TRUE(instance.activate(44100.0, 1, 512));
    EXPECT_FALSE(configs->select(plugin(), kMonoConfig)) << "the ports are fixed while active";
    instance.deactivate();
    // Still two channels: the select refused during activation must not be remembered and applied
    // once the instance is deactivated.
    EXPECT_EQ(instance.ports(true).at(0).channel_count, 2u);
    // The same call that failed a moment ago now succeeds, so activation was the only thing in its
    // way.
    EXPECT_TRUE(configs->select(plugin(), kMonoConfig));
    EXPECT_EQ(instance.ports(true).at(0).channel_count, 1u);
}

TEST_F(ClapModuleTest, EightParametersDescribedFromTheTable) {
    ASSERT_NE(instance.params, nullptr);
    ASSERT_EQ(instance.paramCount(), 8u);
    for (int i = 0; i < kParameters; ++i) {
        SCOPED_TRACE(i);
        // The expected values come from the parameter table the test links itself, so what the
        // module reports is held against that table and not against numbers copied into the test.
        const dvq::ParameterInfo& table = dvq::parameterInfo(i);
        clap_param_info info;
        ASSERT_TRUE(instance.paramInfo(static_cast<std::uint32_t>(i), info));
        // Ids equal table indexes, 0 to 7. Other tests rely on this when they cast an index to a
        // clap_id or use an id to index a vector of values.
        EXPECT_EQ(info.id, static_cast<clap_id>(i));
        EXPECT_EQ(clapText(info.name, CLAP_NAME_SIZE), table.name);
        EXPECT_LT(strnlen(info.module, CLAP_PATH_SIZE), CLAP_PATH_SIZE);
        // A switch or selector counts its readings: 0 to readings - 1.
        const bool stepped = table.kind != dvq::ParameterKind::Continuous;
        EXPECT_EQ(info.min_value, 0.0);
        // A selector with three readings runs from 0 to 2 and a switch with two from 0 to 1, while
        // a continuous parameter keeps the table's own 0 to 1.
        EXPECT_EQ(info.max_value, stepped ? table.readingCount - 1.0 : 1.0);
        // The table holds its default on the 0 to 1 scale; clapValue brings it to the CLAP scale,
        // which differs for stepped parameters.
        EXPECT_EQ(info.default_value, clapValue(i, table.defaultValue));
        // The flags are compared as a whole, so an extra flag fails as surely as a missing one. An
        // enumeration carries both the stepped and the enum flag, since its kind is not
        // Continuous.
        const clap_param_info_flags expected =
            CLAP_PARAM_IS_AUTOMATABLE | (stepped ? CLAP_PARAM_IS_STEPPED : 0u) |
            (table.kind == dvq::ParameterKind::Enumeration ? CLAP_PARAM_IS_ENUM : 0u);
        EXPECT_EQ(info.flags, expected);
        // -1 lies outside every parameter's range, so a call that returns true without writing the
        // value cannot pass.
        double value = -1.0;
        ASSERT_TRUE(instance.paramValue(info.id, value));
        EXPECT_EQ(value, clapValue(i, table.defaultValue)) << "a new instance holds the defaults";
    }
    clap_param_info info;
    // With eight parameters, 8 is the first invalid index here and the first invalid id in the
    // value query below.
    EXPECT_FALSE(instance.paramInfo(8, info));
    double value = 0.0;
    EXPECT_FALSE(instance.paramValue(8, value));
}

// The plug-in's own display texts, both ways: a continuous parameter's
// over a grid of values, a switch's or selector's for each reading.
TEST_F(ClapModuleTest, TextsAreThePluginsDisplayTextsBothWays) {
    for (int i = 0; i < kParameters; ++i) {
        const dvq::ParameterInfo& table = dvq::parameterInfo(i);
        std::vector<std::pair<double, float>> cases;  // CLAP value, 0..1 value
        if (table.kind == dvq::ParameterKind::Continuous) {
            // Continuous parameters have the same value on both scales, so each number serves as
            // the CLAP value and as the table value. The uneven ones, such as 0.33333 and
            // 0.999999, exercise the rounding of the text.
            for (float value : {0.0f, 0.001f, 0.25f, 0.33333f, 0.4999f, 0.5f, 0.5775f, 0.99f, 0.999999f, 1.0f})
                cases.emplace_back(value, value);
        } else {
            // The CLAP value of a reading is its number r, while readingValue gives the matching
            // point on the table's 0 to 1 scale.
            for (int r = 0; r < table.readingCount; ++r) cases.emplace_back(r, dvq::readingValue(table, r));
        }
        for (const auto& [clap, value] : cases) {
            SCOPED_TRACE(std::string(table.name) + " at " + std::to_string(clap));
            char expected[64] = {};
            // The expected text comes from the table's own writer, so the module has to show
            // exactly the same characters.
            dvq::writeDisplayText(i, value, expected);
            std::string text;
            ASSERT_TRUE(instance.valueText(static_cast<clap_id>(i), clap, text));
            EXPECT_EQ(text, expected);
            float parsed = -1.0f;
            // Text rounds a continuous value, so the way back is not compared with the starting
            // value but with what the table's parser makes of the same text.
            ASSERT_TRUE(dvq::parseDisplayText(i, expected, parsed));
            double back = -1.0;
            ASSERT_TRUE(instance.textValue(static_cast<clap_id>(i), expected, back));
            // A continuous result equals the parsed value after widening to double, which is
            // exact. A reading's text has to return precisely the reading number it came from.
            EXPECT_EQ(back, table.kind == dvq::ParameterKind::Continuous ? static_cast<double>(parsed) : clap);
        }
        if (table.kind == dvq::ParameterKind::Continuous) continue;
        // A value between readings still names one of them.
        std::vector<std::string> readings;
        for (int r = 0; r < table.readingCount; ++r) readings.push_back(table.readings[r]);
        // Steps of 0.2 from 0.1 stay off the whole numbers: two readings give 0.1 to 0.9, three
        // give 0.1 to 1.9. Which neighbour is named is left open, as long as the text is one
        // complete reading.
        for (double between = 0.1; between < table.readingCount - 1; between += 0.2) {
            std::string text;
            ASSERT_TRUE(instance.valueText(static_cast<clap_id>(i), between, text)) << between;
            EXPECT_NE(std::find(readings.begin(), readings.end(), text), readings.end()) << between << ": " << text;
        }
    }
}

TEST_F(ClapModuleTest, TextToValueTakesUnitsAndWordsAndRefusesTheRest) {
    // Numbers outside the range, 150 and -3, are accepted as text, while a wrong unit, a partial
    // word or the word nan is not. Words match whatever their case, but only as a whole: limit is
    // taken and limiter is not.
    const struct {
        int index;
        const char* text;
        bool accepted;
    } cases[] = {
        {0, "50", true},     {0, "50 %", true}, {0, " 12.5% ", true}, {0, "150", true}, {0, "-3", true},
        {0, "fifty", false}, {0, "", false},    {0, "50 dB", false},  {0, "nan", false},
        {kCompLimit, "limit", true}, {kCompLimit, "COMP", true}, {kCompLimit, "limiter", false},
        {kBoost, "on", true}, {kBoost, "Off", true}, {kBoost, "1", false},
        {kChanMode, "force", true}, {kChanMode, "auto", true}, {kChanSelect, "right", true},
        {kChanSelect, "Stereo", true}, {kChanSelect, "centre", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(dvq::parameterInfo(c.index).name) + " '" + c.text + "'");
        float expected = -1.0f;
        // Confirms first that the table's parser agrees with this row, because its result is the
        // expected value for the plug-in a few lines below.
        ASSERT_EQ(dvq::parseDisplayText(c.index, c.text, expected), c.accepted) << "the table's own rule";
        // No parameter can have the value -7, so the comparison below also shows that a refused
        // text leaves the caller's variable untouched.
        double value = -7.0;
        EXPECT_EQ(instance.textValue(static_cast<clap_id>(c.index), c.text, value), c.accepted);
        EXPECT_EQ(value, c.accepted ? clapValue(c.index, expected) : -7.0);
    }
    double value = -7.0;
    EXPECT_FALSE(instance.textValue(8, "50", value));
    // A null text has to be refused like any other unusable one. The check after it covers this
    // call and the unknown id before it.
    EXPECT_FALSE(instance.textValue(0, nullptr, value));
    EXPECT_EQ(value, -7.0);
}

// A host's small buffer is never written past, and is terminated when the
// text is given at all.
TEST_F(ClapModuleTest, ValueToTextStaysInsideTheBuffer) {
    ASSERT_NE(instance.params, nullptr);
    // Capacity 0 leaves no room even for a terminator and 1 has room for nothing else; the others
    // cut texts at different places.
    for (std::uint32_t capacity : {0u, 1u, 2u, 3u, 4u, 6u}) {
        for (int i = 0; i < kParameters; ++i) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", parameter " + std::to_string(i));
            char buffer[16];
            // The marks show which bytes were written. At capacity 3, bytes 3 to 15 must still
            // hold them after the call.
            std::memset(buffer, '#', sizeof(buffer));
            const bool given =
                instance.params->value_to_text(plugin(), static_cast<clap_id>(i), 0.5775, buffer, capacity);
            for (std::size_t k = capacity; k < sizeof(buffer); ++k) ASSERT_EQ(buffer[k], '#') << "byte " << k;
            // The plug-in may refuse when the text does not fit, and the bytes within the capacity
            // are then not checked. If it reports success, a terminator must lie within the
            // capacity, which rules out success at capacity 0.
            if (given) {
                ASSERT_GT(capacity, 0u);
                EXPECT_NE(std::memchr(buffer, '\0', capacity), nullptr);
            }
        }
    }
    // There is room enough here, so the refusal can only come from the unknown id 8.
    char buffer[8] = "#######";
    EXPECT_FALSE(instance.params->value_to_text(plugin(), 8, 0.5, buffer, sizeof(buffer)));
}

TEST_F(ClapModuleTest, FlushAppliesValuesOutsideProcessing) {
    const Values values = {0.25f, 0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    setValues(instance, values);
    // Values are kept on the 0 to 1 scale; asClapValues brings them to the scale the plug-in
    // reports, so that the two can be compared exactly.
    EXPECT_EQ(paramValues(instance), asClapValues(values));
    ASSERT_TRUE(instance.activate(48000.0, 1, 256));
    // Another set of values than the one already applied, so a flush that did nothing while active
    // would show.
    const Values next = programValues(4);
    setValues(instance, next);  // active, not processing: as the audio thread
    EXPECT_EQ(paramValues(instance), asClapValues(next));
    ClapEventList unknown;
    // One id just past the last parameter and the reserved invalid one, in the same list: neither
    // may be taken for an index.
    unknown.addParamValue(0, 8, 0.5);
    unknown.addParamValue(0, CLAP_INVALID_ID, 0.5);
    instance.flush(unknown);
    EXPECT_EQ(paramValues(instance), asClapValues(next)) << "unknown ids change nothing";
}

// Values a host should not send: NaN is refused, values outside the
// range are held to it, events of other spaces and unknown ids are passed
// over; in a flush and in a block alike.
TEST_F(ClapModuleTest, OddValueEventsAreRefusedOrHeldToTheRange) {
    const Values start = programValues(3);
    setValues(instance, start);
    clap_event_param_value foreign{};
    // Apart from the space this is a well-formed value event for parameter 0. A plug-in that
    // looked only at the type would set it to 0.9.
    foreign.header = {sizeof(foreign), 0, 1, CLAP_EVENT_PARAM_VALUE, 0};  // space 1 is not the core's
    foreign.param_id = 0;
    // -1 is the CLAP wildcard for note, port, channel and key, so the event addresses the
    // parameter as a whole.
    foreign.note_id = -1;
    foreign.port_index = foreign.channel = foreign.key = -1;
    foreign.value = 0.9;
    const struct {
        const char* what;
        clap_id id;
        double value;
        bool foreignSpace;
        // -1 can serve as the mark because no parameter has a negative CLAP value; the test below
        // applies an expected value only when it is 0 or more.
        double expected;  // -1: unchanged
    } cases[] = {
        {"NaN", 0, std::nan(""), false, -1.0},
        {"above the range", 0, 5.0, false, 1.0},
        {"below the range", 1, -3.0, false, 0.0},
        {"infinity", 1, HUGE_VAL, false, 1.0},
        {"a selector past its last reading", kChanSelect, 7.0, false, 2.0},
        {"a switch below its first", kBoost, -1.0, false, 0.0},
        {"another event space", 0, 0.9, true, -1.0},
    };
    for (bool inBlock : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inBlock ? " in a block" : " in a flush"));
            // A new instance for each case and route, so one case's result cannot cover up or
            // spoil the next.
            ClapHost otherHost;
            ClapInstance other(clapModule(), otherHost, kPluginId);
            setValues(other, start);
            std::vector<double> expected = asClapValues(start);
            // The id doubles as the index. Only the addressed parameter may differ from the start
            // values, and the full comparison at the end catches a change to any other.
            if (c.expected >= 0.0) expected[c.id] = c.expected;
            ClapEventList events;
            if (c.foreignSpace) {
                // The event goes in by its header, because its space has to stay as set above.
                events.addEvent(foreign.header);
            } else {
                events.addParamValue(0, c.id, c.value);
            }
            if (!inBlock) {
                other.flush(events);
            } else {
                ASSERT_TRUE(other.activate(44100.0, 1, 64));
                std::vector<float> in(64, 0.25f), out(64, 0.0f), outRight(64, 0.0f);
                float* ins[2] = {in.data(), in.data()};
                float* outs[2] = {out.data(), outRight.data()};
                // Both input channels share one buffer, but the outputs have one each. Any status
                // except an error is accepted here.
                ASSERT_NE(other.process(ins, 2, outs, 2, 64, &events), CLAP_PROCESS_ERROR);
                for (float sample : out) ASSERT_TRUE(std::isfinite(sample));
            }
            EXPECT_EQ(paramValues(other), expected);
        }
    }
}

// Events out of order or past the block's end: a host's fault, which must
// not make the plug-in read or write past the block's buffers.
TEST_F(ClapModuleTest, EventsOutOfOrderOrPastTheBlockStayInsideIt) {
    ASSERT_TRUE(instance.activate(44100.0, 1, 64));
    // Each buffer is exactly one block long, so a frame computed from an event time of 64 or more
    // would lie outside it.
    std::vector<float> in(64, 0.5f), outLeft(64, 7.0f), outRight(64, 7.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {outLeft.data(), outRight.data()};
    ClapEventList events;
    // Time 40 comes before time 10, so a block split at its events would get a negative length
    // unless the second is held back. 64 is the first frame outside the block, and UINT32_MAX
    // wraps round as soon as a 32-bit sum adds to it.
    events.addParamValue(40, 0, 0.9);
    events.addParamValue(10, 0, 0.2);
    events.addParamValue(64, kBoost, 1.0);
    events.addParamValue(100000, 1, 0.5);
    events.addParamValue(UINT32_MAX, 0, 0.7);
    ASSERT_NE(instance.process(ins, 2, outs, 2, 64, &events), CLAP_PROCESS_ERROR);
    for (std::size_t f = 0; f < 64; ++f) ASSERT_TRUE(std::isfinite(outLeft[f]) && std::isfinite(outRight[f])) << f;
    // How the late and misordered events are applied is left open. All that is required is that
    // values stay within 0 to 2, the widest range among the parameters.
    for (double value : paramValues(instance)) EXPECT_TRUE(value >= 0.0 && value <= 2.0) << value;
    // A plain block afterwards shows that the bad event list left nothing behind that makes the
    // next call fail.
    ASSERT_NE(instance.process(ins, 2, outs, 2, 64), CLAP_PROCESS_ERROR);
}

// A start with no activation before it is refused and leaves the instance
// as it was: the next block is still an error, and once activated the
// instance sounds as one that was never asked.
TEST_F(ClapModuleTest, StartProcessingIsRefusedWhileDeactivated) {
    // The outputs are filled with 7 so that any write to them shows, even a write of silence.
    std::vector<float> in(64, 0.5f), left(64, 7.0f), right(64, 7.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {left.data(), right.data()};
    clap_audio_buffer input{ins, nullptr, 2, 0, 0}, output{outs, nullptr, 2, 0, 0};
    // Calls the plug-in with a block made by hand, with no steady time (-1), no transport and no
    // event lists.
    const clap_process block{-1, 64, nullptr, &input, &output, 1, 1, nullptr, nullptr};
    EXPECT_FALSE(plugin()->start_processing(plugin())) << "never activated";
    EXPECT_EQ(plugin()->process(plugin(), &block), CLAP_PROCESS_ERROR);
    EXPECT_EQ(left, std::vector<float>(64, 7.0f)) << "an inactive instance wrote its output";

    // One full cycle of activating, starting, stopping and deactivating. The refusal afterwards
    // shows that the check follows the current state and not whether the instance was ever active.
    ASSERT_TRUE(instance.activate(44100.0, 1, 64));
    ASSERT_TRUE(instance.startProcessing());
    instance.stopProcessing();
    instance.deactivate();
    EXPECT_FALSE(plugin()->start_processing(plugin())) << "deactivated again";
    EXPECT_EQ(plugin()->process(plugin(), &block), CLAP_PROCESS_ERROR);

    const Stereo signal = hotSignal(2048, 11);
    ClapHost freshHost;
    ClapInstance fresh(clapModule(), freshHost, kPluginId);
    ASSERT_TRUE(fresh.ok());
    // The refused start is the only difference between this instance and the one named never. Both
    // are then activated by renderBlocks and given the same signal.
    EXPECT_FALSE(fresh.plugin()->start_processing(fresh.plugin()));
    const Stereo refused = renderBlocks(fresh, signal);
    ClapHost neverHost;
    ClapInstance never(clapModule(), neverHost, kPluginId);
    ASSERT_TRUE(never.ok());
    // A bit-for-bit comparison, so even a tiny trace of the refused call in the instance's state
    // would fail.
    expectSameBits(refused, renderBlocks(never, signal));
}

// A host may hand over a buffer whose channel pointers are not all there:
// a null input channel reads as silence and a null output channel is not
// written; every other channel sounds as with a silent input and an output
// of the host's own. A block past the announced maximum too, with changes
// inside it.
TEST(ClapChannels, ANullChannelPointerIsSilenceInAndNothingOut) {
    const struct {
        const char* what;
        clap_id config;
        // Given in the order in-left, in-right, out-left, out-right. The mono cases withhold only
        // left pointers, as those are the only channel they have.
        Channels present;
    } cases[] = {
        {"left input", kStereoConfig, {false, true, true, true}},
        {"right input", kStereoConfig, {true, false, true, true}},
        {"both inputs", kStereoConfig, {false, false, true, true}},
        {"left output", kStereoConfig, {true, true, false, true}},
        {"right output", kStereoConfig, {true, true, true, false}},
        {"left input and right output", kStereoConfig, {false, true, true, false}},
        {"both outputs", kStereoConfig, {true, true, false, false}},
        {"the mono input", kMonoConfig, {false, true, true, true}},
        {"the mono output", kMonoConfig, {true, true, false, true}},
    };
    const Stereo signal = hotSignal(4096, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClapHost host, referenceHost;
        // Two instances that differ only in the buffers they get, so any difference in sound comes
        // from the missing pointers.
        ClapInstance instance(clapModule(), host, kPluginId), reference(clapModule(), referenceHost, kPluginId);
        ASSERT_TRUE(instance.ok() && reference.ok());
        for (ClapInstance* each : {&instance, &reference})
            ASSERT_TRUE(each->audioPortsConfig->select(each->plugin(), c.config));
        const std::uint32_t channels = c.config == kMonoConfig ? 1 : 2;
        // The reference gets silence where the case has no input, and
        // outputs of its own where it has none.
        Stereo silenced = signal;
        // Writes zeros where the instance gets a null pointer: if the plug-in reads a missing
        // input as silence, the two renders agree.
        if (!c.present.inLeft) silenced.left.assign(signal.frames(), 0.0f);
        if (!c.present.inRight) silenced.right.assign(signal.frames(), 0.0f);
        const Stereo output = renderBlocks(instance, signal, c.present, channels);
        const Stereo expected = renderBlocks(reference, silenced, Channels{}, channels);
        if (c.present.outLeft) {
            // firstDifference gives -1 when the channels are equal, otherwise the place where they
            // part.
            EXPECT_EQ(firstDifference(output.left, expected.left), -1) << "left";
        } else {
            EXPECT_EQ(output.left, std::vector<float>(signal.frames(), 0.0f));
        }
        if (channels == 2 && c.present.outRight) {
            EXPECT_EQ(firstDifference(output.right, expected.right), -1) << "right";
        } else if (channels == 2) {
            EXPECT_EQ(output.right, std::vector<float>(signal.frames(), 0.0f));
        }
        const auto sounding = [](const std::vector<float>& channel) {
            return std::any_of(channel.begin(), channel.end(), [](float s) { return s != 0.0f; });
        };
        // Guards against a comparison that passes because both sides are silent. With both inputs
        // missing, or the mono one, silence is the right result, so the check is left out there.
        if (c.present.inLeft || (channels == 2 && c.present.inRight)) {
            EXPECT_TRUE(sounding(expected.left) || (channels == 2 && sounding(expected.right)))
                << "the case compares silence";
        }
    }

    // One block of 1000 frames against an announced 64, values changing
    // inside it, the right output missing.
    ClapHost host, referenceHost;
    ClapInstance instance(clapModule(), host, kPluginId), reference(clapModule(), referenceHost, kPluginId);
    ASSERT_TRUE(instance.ok() && reference.ok());
    ClapEventList events;
    // Two of the three changes lie beyond frame 64, so a plug-in working in pieces of the
    // announced size has to carry event times across them. 1000 frames make 15 pieces of 64 and
    // one of 40.
    events.addParamValue(10, 0, 0.8);
    events.addParamValue(300, kBoost, 1.0);
    events.addParamValue(700, 1, 0.2);
    std::vector<float> left(1000, 0.0f), right(1000, 0.0f), expectedLeft(1000, 0.0f);
    for (ClapInstance* each : {&instance, &reference}) {
        // The announced maximum is 64, although the single block below has 1000 frames. Each
        // instance is activated and started directly here, as process is then called without the
        // helper.
        ASSERT_TRUE(each->activate(44100.0, 1, 64));
        ASSERT_TRUE(each->startProcessing());
        float* ins[2] = {const_cast<float*>(signal.left.data()), const_cast<float*>(signal.right.data())};
        // The reference writes its right channel to a real buffer and the instance gets null for
        // it; the left channels go to separate buffers for the comparison.
        float* outs[2] = {each == &instance ? left.data() : expectedLeft.data(),
                          each == &instance ? nullptr : right.data()};
        clap_audio_buffer input{ins, nullptr, 2, 0, 0}, output{outs, nullptr, 2, 0, 0};
        const clap_process block{-1, 1000, nullptr, &input, &output, 1, 1, events.list(), nullptr};
        EXPECT_EQ(each->plugin()->process(each->plugin(), &block), CLAP_PROCESS_CONTINUE);
    }
    // The left channel has to match even though the right has nowhere to go, so leaving out one
    // write may not upset the processing of the other.
    EXPECT_EQ(firstDifference(left, expectedLeft), -1);
}

TEST_F(ClapModuleTest, NoLatencyNoTailAndEitherRenderMode) {
    ASSERT_NE(instance.latency, nullptr);
    ASSERT_NE(instance.tail, nullptr);
    ASSERT_NE(instance.render, nullptr);
    EXPECT_FALSE(instance.render->has_hard_realtime_requirement(plugin()));
    // Both modes are accepted, and the instance is returned to realtime before it is activated.
    EXPECT_TRUE(instance.render->set(plugin(), CLAP_RENDER_OFFLINE));
    EXPECT_TRUE(instance.render->set(plugin(), CLAP_RENDER_REALTIME));
    for (double rate : {44100.0, 96000.0}) {
        ASSERT_TRUE(instance.activate(rate, 1, 4096));
        // Asked while active and at two sample rates, so a delay that grew with the rate would
        // show at one of them.
        EXPECT_EQ(instance.latency->get(plugin()), 0u);
        EXPECT_EQ(instance.tail->get(plugin()), 0u);
        instance.deactivate();
    }
    // With a latency that stays at 0, the host must not have been told of a change during either
    // activation.
    EXPECT_FALSE(host.called("latency.changed"));
}

TEST_F(ClapModuleTest, GuiNamesItsWindowSystemAndResizes) {
    const clap_plugin_gui* gui = instance.gui;
    ASSERT_NE(gui, nullptr);
    // The last argument asks for an embedded window, not a floating one.
    EXPECT_TRUE(gui->is_api_supported(plugin(), kOwnWindowApi, false));
    EXPECT_FALSE(gui->is_api_supported(plugin(), kOtherWindowApi, false));
    EXPECT_FALSE(gui->is_api_supported(plugin(), CLAP_WINDOW_API_COCOA, false));
    // Both results start with the wrong answer, null and floating, so a call that returns true
    // without filling them in fails the checks below.
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(plugin(), &api, &floating));
    ASSERT_NE(api, nullptr);
    EXPECT_STREQ(api, kOwnWindowApi);
    EXPECT_FALSE(floating);
    // Creation must apply the same rule as is_api_supported. As it is refused, no window is opened
    // and nothing has to be destroyed.
    EXPECT_FALSE(gui->create(plugin(), kOtherWindowApi, false));
    EXPECT_TRUE(gui->can_resize(plugin()));
}

// ---- State -------------------------------------------------------------------

const Values kEdited = {0.61f, 0.37f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f};

TEST_F(ClapModuleTest, SavedStateLoadsTheSameValuesAndSound) {
    ASSERT_NE(instance.state, nullptr);
    setValues(instance, kEdited);
    std::string saved;
    ASSERT_TRUE(instance.saveState(saved));
    EXPECT_FALSE(saved.empty());
    // A stream may return fewer bytes than were asked for. The first limit never cuts a read
    // short, while 1, 3 and 7 force the loader to keep reading and to join values that were split
    // between reads.
    for (std::size_t chunk : {std::size_t(SIZE_MAX), std::size_t(1), std::size_t(3), std::size_t(7)}) {
        SCOPED_TRACE("reads of at most " + std::to_string(chunk) + " bytes");
        ClapHost otherHost;
        ClapInstance other(clapModule(), otherHost, kPluginId);
        ASSERT_TRUE(other.loadState(saved, chunk));
        EXPECT_EQ(paramValues(other), asClapValues(kEdited));
        std::string again;
        ASSERT_TRUE(other.saveState(again));
        // Saving right after loading has to give the same bytes, so the format holds nothing that
        // varies from one save or instance to the next.
        EXPECT_EQ(again, saved);
    }
    // The sound: a render of an instance that loaded the state equals the
    // VST 2.4 module with the values set.
    const Stereo input = hotSignal(12000, 3);
    Schedule schedule;
    // The same block length as the loop below uses, so both modules see the signal divided alike:
    // 12000 frames are 36 blocks of 333 and one of 12.
    schedule.blocks = {333};
    const Stereo expected = renderVst(input, kEdited, schedule);
    ClapHost otherHost;
    ClapInstance other(clapModule(), otherHost, kPluginId);
    // The state goes in before activation, so the values have to survive the activation that
    // follows.
    ASSERT_TRUE(other.loadState(saved));
    ASSERT_TRUE(other.activate(44100.0, 1, 333));
    Stereo output{std::vector<float>(input.frames()), std::vector<float>(input.frames())};
    for (std::size_t done = 0; done < input.frames(); done += 333) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(333, input.frames() - done));
        float* ins[2] = {const_cast<float*>(&input.left[done]), const_cast<float*>(&input.right[done])};
        float* outs[2] = {&output.left[done], &output.right[done]};
        ASSERT_NE(other.process(ins, 2, outs, 2, n), CLAP_PROCESS_ERROR);
    }
    EXPECT_EQ(firstDifference(output.left, expected.left), -1);
    EXPECT_EQ(firstDifference(output.right, expected.right), -1);
}

// A stream that never ends: as a host with a huge or broken length would
// hand over. Counts what was read.
class EndlessStream {
public:
    // The record points back at this object, so a copy would still read through the original; the
    // object is used in place and must outlive the load.
    explicit EndlessStream(std::string start) : head(std::move(start)) { record = {this, read}; }
    const clap_istream* stream() const { return &record; }
    // Runs on across reads, and so serves both as the position in the stream and as the total that
    // the test checks afterwards.
    std::uint64_t consumed = 0;

private:
    static std::int64_t CLAP_ABI read(const clap_istream* stream, void* buffer, std::uint64_t size) {
        auto* self = static_cast<EndlessStream*>(stream->ctx);
        auto* bytes = static_cast<unsigned char*>(buffer);
        // Gives the bytes of the head first and zeros for ever after.
        for (std::uint64_t i = 0; i < size; ++i, ++self->consumed)
            bytes[i] = self->consumed < self->head.size() ? static_cast<unsigned char>(self->head[self->consumed]) : 0;
        // Always reports the full size asked for. The 0 that marks the end of a CLAP stream
        // therefore never comes, and the loader has to stop by a limit of its own.
        return static_cast<std::int64_t>(size);
    }
    std::string head;
    clap_istream record{};
};

// A negative count is how a CLAP stream reports a read error. It uses no context, so the record
// can carry a null one.
std::int64_t CLAP_ABI failingRead(const clap_istream*, void*, std::uint64_t) { return -1; }

TEST_F(ClapModuleTest, BadStateIsRefusedAndChangesNothing) {
    setValues(instance, kEdited);
    std::string saved;
    ASSERT_TRUE(instance.saveState(saved));
    // The cases below cut after byte 8 and flip byte 7, which is possible only if the state is at
    // least that long.
    ASSERT_GE(saved.size(), 8u);
    // Moves the instance away from the saved values. Otherwise a damaged state that was loaded
    // after all would go unnoticed.
    setValues(instance, programValues(3));
    const std::vector<double> before = paramValues(instance);

    auto flipped = [&](std::size_t at) {
        std::string bytes = saved;
        // Flips a single bit, so the byte is certain to differ from the saved one.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
        return bytes;
    };
    // A fixed seed, so that a failure can be repeated with the same bytes.
    TestRandom random(11);
    std::string foreign(saved.size(), '\0');
    for (char& c : foreign) c = static_cast<char>(random.next());
    std::string riff = "RIFF\x24\x00\x00\x00WAVEfmt ";
    riff.resize(saved.size(), '\0');
    struct Case {
        std::string what, bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"one byte", saved.substr(0, 1)},
        {"the tag alone", saved.substr(0, 8)},
        {"all but the last byte", saved.substr(0, saved.size() - 1)},
        {"the first tag byte flipped", flipped(0)},
        {"the last tag byte flipped", flipped(7)},
        {"a foreign stream of the same length", foreign},
        {"a wave file's header", riff},
        {"one byte too many", saved + '\0'},
        {"two states back to back", saved + saved},
    };
    // Cuts at every fifth length, leaving out the one-byte cut, which has its own case, and the
    // full state. A state of 20 bytes would be cut to 2, 7, 12 and 17.
    for (std::size_t n = 2; n + 1 < saved.size(); n += 5) cases.push_back({"cut to " + std::to_string(n), saved.substr(0, n)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Once with unlimited reads and once with at most 5 bytes each, since a short read must
        // not be taken for the end of the data nor a truncated state for a slow one.
        for (std::size_t chunk : {std::size_t(SIZE_MAX), std::size_t(5)}) {
            EXPECT_FALSE(instance.loadState(c.bytes, chunk));
            EXPECT_EQ(paramValues(instance), before);
        }
    }

    EndlessStream endless(saved);
    // The stream begins with a complete, valid state, so the refusal must come from what follows
    // it. The loader has to look past the end of the state before it applies anything.
    EXPECT_FALSE(instance.state->load(plugin(), endless.stream())) << "an endless stream";
    // Allows for the loader reading in pieces larger than the state, but sets a bound, so it
    // cannot go on gathering data without limit.
    EXPECT_LE(endless.consumed, saved.size() + 65536) << "reads no further than a state can be";
    EXPECT_EQ(paramValues(instance), before);
    const clap_istream broken{nullptr, failingRead};
    EXPECT_FALSE(instance.state->load(plugin(), &broken)) << "a read error";
    EXPECT_EQ(paramValues(instance), before);
}

// Any single damaged word or byte: refused with nothing changed, or taken
// with every value a valid one that saves again.
TEST_F(ClapModuleTest, DamagedStateIsRefusedOrGivesValidValues) {
    setValues(instance, kEdited);
    std::string saved;
    ASSERT_TRUE(instance.saveState(saved));
    std::vector<std::string> damaged;
    for (std::size_t at = 0; at < saved.size(); ++at) {
        std::string bytes = saved;
        // Inverts all eight bits of one byte, and the loop does so for each position in turn.
        bytes[at] = static_cast<char>(~bytes[at]);
        damaged.push_back(bytes);
    }
    for (std::size_t at = 0; at + 4 <= saved.size(); at += 4) {
        // The third word begins with zero bytes, which is why the replacement below passes its
        // length of 4 instead of relying on a terminator.
        for (const char* word : {"\xff\xff\xff\xff", "\xff\xff\xff\x7f", "\x00\x00\xc0\x7f"}) {
            std::string bytes = saved;
            bytes.replace(at, 4, word, 4);
            damaged.push_back(bytes);
        }
    }
    for (std::size_t k = 0; k < damaged.size(); ++k) {
        SCOPED_TRACE("damage " + std::to_string(k));
        ClapHost otherHost;
        ClapInstance other(clapModule(), otherHost, kPluginId);
        // Values of its own before each load, so that a refused state can be shown to have changed
        // nothing.
        setValues(other, programValues(2));
        const std::vector<double> before = paramValues(other);
        if (!other.loadState(damaged[k])) {
            EXPECT_EQ(paramValues(other), before);
            // Refusing is a valid outcome for any damage. The checks below are for states the
            // loader took.
            continue;
        }
        for (double value : paramValues(other)) EXPECT_TRUE(value >= 0.0 && value <= 1.0) << value;
        std::string again;
        // An accepted state must leave the instance able to save and to load its own output again,
        // not just hold values that look right.
        EXPECT_TRUE(other.saveState(again));
        EXPECT_TRUE(other.loadState(again));
    }
}

// ---- Presets -----------------------------------------------------------------

TEST(ClapPresets, TheTenFactoryProgramsAreDiscovered) {
    const ClapModule& module = clapModule();
    // The factory must be found under the final id and under the older compatibility id, as hosts
    // may ask for either.
    const void* final = module.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID);
    const void* draft = module.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT);
    ASSERT_NE(final, nullptr);
    ASSERT_NE(draft, nullptr);
    const ClapPresetScan scan = discoverClapPresets(module);
    // The message calls front() only when the check fails, so it is never called on an empty list.
    EXPECT_TRUE(scan.errors.empty()) << scan.errors.front();
    ASSERT_EQ(scan.providers.size(), 1u);
    ASSERT_NE(scan.providers[0], nullptr);
    EXPECT_TRUE(clap_version_is_compatible(scan.providers[0]->clap_version));
    ASSERT_NE(scan.providers[0]->id, nullptr);
    ASSERT_NE(scan.providers[0]->name, nullptr);
    EXPECT_GT(std::strlen(scan.providers[0]->id), 0u);
    ASSERT_EQ(scan.locations.size(), 1u);
    // The presets live in the plug-in itself and not in files, so the kind says it all and there
    // is no path to go with it.
    EXPECT_EQ(scan.locations[0].kind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
    EXPECT_FALSE(scan.locations[0].hasLocation);
    ASSERT_EQ(scan.presets.size(), 10u);
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE(p);
        const ClapPreset& preset = scan.presets[p];
        EXPECT_EQ(preset.name, programName(p));
        EXPECT_TRUE(preset.hasLoadKey);
        // The load key is the program number in decimal, "0" to "9", in the order of the list; the
        // preset-load test passes it back unchanged.
        EXPECT_EQ(preset.loadKey, std::to_string(p));
        EXPECT_EQ(preset.locationKind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
        EXPECT_FALSE(preset.hasLocation);
        for (const std::string& id : preset.pluginIds) EXPECT_EQ(id, std::string("clap:") + kPluginId);
    }
    // An unknown provider id gives none.
    const auto* factory = module.presetDiscoveryFactory();
    ASSERT_EQ(factory->count(factory), 1u);
    EXPECT_EQ(factory->get_descriptor(factory, 1), nullptr);
    // Only the version and the name are filled in. The provider id is unknown, so creation should
    // end before the indexer's other members matter.
    clap_preset_discovery_indexer indexer{};
    indexer.clap_version = CLAP_VERSION;
    indexer.name = "test";
    EXPECT_EQ(factory->create(factory, &indexer, "net.gmk-5804-dvq.no-such-provider"), nullptr);
}

TEST_F(ClapModuleTest, EachDiscoveredPresetLoadsItsProgramsValues) {
    ASSERT_NE(instance.presetLoad, nullptr);
    // The extension has to answer under both ids, like the discovery factory.
    ASSERT_NE(instance.extension(CLAP_EXT_PRESET_LOAD_COMPAT), nullptr) << "the draft's id too";
    const ClapPresetScan scan = discoverClapPresets(clapModule());
    ASSERT_EQ(scan.presets.size(), 10u);
    // Not in ascending order, so a plug-in that merely stepped to the next program on each call
    // would fail at once.
    for (int p : {4, 0, 9, 1, 2, 3, 5, 6, 7, 8}) {
        SCOPED_TRACE(p);
        const ClapPreset& preset = scan.presets[p];
        // Takes the kind and key just as discovery gave them, with a null location, so the two
        // halves of the preset interface are tested against each other.
        ASSERT_TRUE(instance.presetLoad->from_location(plugin(), preset.locationKind, nullptr, preset.loadKey.c_str()));
        EXPECT_EQ(paramValues(instance), asClapValues(programValues(p)));
    }
}

TEST_F(ClapModuleTest, UnknownPresetsAreRefusedAndChangeNothing) {
    ASSERT_NE(instance.presetLoad, nullptr);
    // Edited values that the test sets itself, so a preset loaded by mistake would change what
    // paramValues reports.
    setValues(instance, kEdited);
    const std::vector<double> before = paramValues(instance);
    const struct {
        std::uint32_t kind;
        const char* location;
        // The keys probe a strict number parser: 10 is the first past the ten programs, "1x" and "
        // 1" would pass one that skips spaces or stops early, and 4294967297 is 2^32 + 1, which
        // cut to 32 bits becomes the valid 1. The last three rows have a good key but a kind that
        // must be refused.
        const char* key;
    } cases[] = {
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "10"},
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "-1"},
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, ""},
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "1x"},
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, " 1"},
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "4294967297"},
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/no/such/file.preset", "1"},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, nullptr, "1"},
        {7, nullptr, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + (c.location ? c.location : "(null)") + " " +
                     (c.key ? c.key : "(null)"));
        EXPECT_FALSE(instance.presetLoad->from_location(plugin(), c.kind, c.location, c.key));
        // Compared after every case, so a change is reported against the key that caused it.
        EXPECT_EQ(paramValues(instance), before);
    }
}

}  // namespace
}  // namespace clap_test
