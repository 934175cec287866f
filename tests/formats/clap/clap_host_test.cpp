// Our CLAP host itself, on our module and on known-good peers where they
// are installed (Debian's zam-plugins): what it does right with modules it
// did not grow up with, it does right with ours. Peers that are missing
// are skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clap_module.h"
#include "test_signals.h"

namespace {

// The module under test comes first, when the build defines its path, and the peers follow at
// fixed paths. A peer that isn't installed still becomes a parameter; the fixture skips it at run
// time, so it shows up in the report as skipped.
std::vector<std::string> modules() {
    return {
#if defined(DVQ_CLAP_MODULE_PATH)
        DVQ_CLAP_MODULE_PATH,
#endif
        "/usr/lib/clap/ZamComp.clap", "/usr/lib/clap/ZamCompX2.clap", "/usr/lib/clap/ZaMaximX2.clap"};
}

// GoogleTest accepts only letters, digits and underscores in a parameter name and needs each name
// to be unique. The suffix is the file's stem with other characters replaced, so
// /usr/lib/clap/ZamComp.clap becomes ZamComp. Two modules with the same stem in different folders
// would clash.
std::string nameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Each test gets its own loaded module. As a fixture member it outlives the instances, which are
// locals of the test bodies, so plugin code stays loaded until they are destroyed.
class ClapHostOnModule : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can
        // rely on a loaded module.
        if (!std::filesystem::exists(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
        ASSERT_TRUE(module.load(GetParam())) << module.error();
    }
    ClapModule module;
};

TEST_P(ClapHostOnModule, LoadsAgainAndAgainWithDescriptors) {
    for (int round = 0; round < 3; ++round) {
        // SetUp has already loaded the module, so each round starts by undoing a load. The
        // descriptors are fetched anew after every load because they point into the module's own
        // memory.
        module.unload();
        ASSERT_TRUE(module.load(GetParam())) << module.error();
        const auto descriptors = module.descriptors();
        ASSERT_FALSE(descriptors.empty());
        for (const clap_plugin_descriptor* d : descriptors) {
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(clap_version_is_compatible(d->clap_version));
            ASSERT_NE(d->id, nullptr);
            ASSERT_NE(d->name, nullptr);
            EXPECT_GT(std::strlen(d->id), 0u);
        }
    }
}

// Created, activated, processed in odd blocks, stopped, activated again at
// another rate, destroyed; the output stays finite.
TEST_P(ClapHostOnModule, InstanceRunsThroughItsLifeCycle) {
    // The host is declared before the instance and so destroyed after it: a plugin may call its
    // host right up to its destruction.
    ClapHost host;
    ClapInstance instance(module, host);
    ASSERT_TRUE(instance.ok()) << instance.error();
    const std::vector<float> left = programmeSignal(9000, 1), right = programmeSignal(9000, 2);
    for (double rate : {44100.0, 96000.0}) {
        // The last two arguments are the smallest and largest block allowed, and the sizes below
        // touch both ends, 1 and 4096.
        ASSERT_TRUE(instance.activate(rate, 1, 4096));
        const std::vector<clap_audio_port_info> outs = instance.ports(false);
        ASSERT_FALSE(outs.empty());
        std::vector<float> outLeft(left.size()), outRight(left.size());
        std::size_t done = 0;
        for (std::uint32_t n : {1u, 7u, 333u, 4096u, 64u, 4093u}) {
            // The sizes add up to 8594 of the 9000 frames, so this limit doesn't bite now; it
            // keeps the pointers within the signal if the list grows.
            n = static_cast<std::uint32_t>(std::min<std::size_t>(n, left.size() - done));
            float* ins[2] = {const_cast<float*>(&left[done]), const_cast<float*>(&right[done])};
            float* outPointers[2] = {&outLeft[done], &outRight[done]};
            ASSERT_NE(instance.process(ins, 2, outPointers, 2, n), CLAP_PROCESS_ERROR);
            done += n;
        }
        // Only the frames processed are checked; the rest of the output still holds its initial
        // zeros.
        for (std::size_t f = 0; f < done; ++f) ASSERT_TRUE(std::isfinite(outLeft[f]) && std::isfinite(outRight[f])) << f;
        // CLAP wants processing stopped before deactivation, and the plugin inactive before it is
        // activated at another rate.
        instance.stopProcessing();
        instance.deactivate();
    }
}

TEST_P(ClapHostOnModule, ParametersDescribeThemselvesAndTheirTexts) {
    ClapHost host;
    ClapInstance instance(module, host);
    ASSERT_TRUE(instance.ok()) << instance.error();
    std::set<clap_id> ids;
    for (std::uint32_t i = 0; i < instance.paramCount(); ++i) {
        SCOPED_TRACE(i);
        clap_param_info info;
        ASSERT_TRUE(instance.paramInfo(i, info));
        EXPECT_TRUE(ids.insert(info.id).second) << "ids are unique";
        EXPECT_LE(info.min_value, info.default_value);
        EXPECT_LE(info.default_value, info.max_value);
        // strnlen returns the full size when it finds no terminator, so this fails for a name that
        // fills its array without one.
        EXPECT_LT(strnlen(info.name, CLAP_NAME_SIZE), CLAP_NAME_SIZE);
        double value = 0.0;
        ASSERT_TRUE(instance.paramValue(info.id, value));
        std::string text;
        // Text conversion is optional in both directions: a parameter without text is passed over,
        // and one whose text can't be parsed back skips the comparison.
        if (!instance.valueText(info.id, value, text)) continue;
        double back = 0.0;
        if (instance.textValue(info.id, text.c_str(), back)) {
            // Display text is rounded, so the tolerance grows with the value: 0.001 at 0, about
            // 1.001 at 1000.
            EXPECT_NEAR(back, value, 1e-3 * (1.0 + std::fabs(value))) << text;
        }
    }
}

// A value event inside a block is taken, and read back afterwards.
TEST_P(ClapHostOnModule, ValueEventsReachThePlugin) {
    ClapHost host;
    ClapInstance instance(module, host);
    ASSERT_TRUE(instance.ok()) << instance.error();
    clap_param_info chosen{};
    bool found = false;
    // The search stops at the first parameter that is writable and has a real range, leaving its
    // description in chosen.
    for (std::uint32_t i = 0; i < instance.paramCount() && !found; ++i)
        found = instance.paramInfo(i, chosen) && !(chosen.flags & CLAP_PARAM_IS_READONLY) &&
                chosen.max_value > chosen.min_value;
    if (!found) GTEST_SKIP() << "no writable parameter";
    // A stepped parameter gets its maximum, since a point inside the range might fall between
    // steps. Others get three quarters of the range: from -60 to 0 that is -15.
    const double wanted = chosen.flags & CLAP_PARAM_IS_STEPPED ? chosen.max_value
                                                               : 0.25 * chosen.min_value + 0.75 * chosen.max_value;
    ASSERT_TRUE(instance.activate(48000.0, 1, 256));
    std::vector<float> silence(256, 0.0f), outLeft(256), outRight(256);
    float* ins[2] = {silence.data(), silence.data()};
    float* outs[2] = {outLeft.data(), outRight.data()};
    ClapEventList events;
    // The event falls at frame 100 of 256, inside the block, and carries the cookie the plugin
    // gave with this parameter.
    events.addParamValue(100, chosen.id, wanted, chosen.cookie);
    ASSERT_NE(instance.process(ins, 2, outs, 2, 256, &events), CLAP_PROCESS_ERROR);
    // The second block brings no events, so the value must also outlast the block that set it.
    ASSERT_NE(instance.process(ins, 2, outs, 2, 256), CLAP_PROCESS_ERROR);
    double value = 0.0;
    ASSERT_TRUE(instance.paramValue(chosen.id, value));
    EXPECT_NEAR(value, wanted, 1e-6 * (1.0 + std::fabs(wanted)));
}

TEST_P(ClapHostOnModule, StateSavedLoadsIntoAnotherInstance) {
    ClapHost host;
    ClapInstance instance(module, host);
    ASSERT_TRUE(instance.ok()) << instance.error();
    if (!instance.state) GTEST_SKIP() << "no state extension";
    std::string saved;
    ASSERT_TRUE(instance.saveState(saved));
    ClapInstance other(module, host);
    ASSERT_TRUE(other.loadState(saved, 3));
    std::string again;
    ASSERT_TRUE(other.saveState(again));
    // The saved bytes must match exactly, so a plugin passes only if it writes the same state the
    // same way each time.
    EXPECT_EQ(again, saved);
}

INSTANTIATE_TEST_SUITE_P(Modules, ClapHostOnModule, ::testing::ValuesIn(modules()), nameOf);

// ---- The host's own parts ----------------------------------------------------

TEST(ClapHostRecord, ThreadCheckKnowsTheMainThread) {
    ClapHost host;
    const auto* check = static_cast<const clap_host_thread_check*>(
        host.host()->get_extension(host.host(), CLAP_EXT_THREAD_CHECK));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->is_main_thread(host.host()));
    EXPECT_FALSE(check->is_audio_thread(host.host()));
    // Starts as true so that the expectation can only pass if the other thread wrote false; join
    // makes that write visible here.
    bool otherMain = true;
    std::thread([&] { otherMain = check->is_main_thread(host.host()); }).join();
    EXPECT_FALSE(otherMain);
    host.withhold(CLAP_EXT_THREAD_CHECK);
    EXPECT_EQ(host.host()->get_extension(host.host(), CLAP_EXT_THREAD_CHECK), nullptr);
    EXPECT_EQ(host.host()->get_extension(host.host(), "clap.no-such-extension"), nullptr);
    // Queries are recorded whether or not they are answered: one granted, one withheld, one
    // unknown.
    EXPECT_EQ(host.extensionQueries().size(), 3u);
}

TEST(ClapHostRecord, TimersAndRequestsAreRecorded) {
    ClapHost host;
    const auto* timers = static_cast<const clap_host_timer_support*>(
        host.host()->get_extension(host.host(), CLAP_EXT_TIMER_SUPPORT));
    ASSERT_NE(timers, nullptr);
    clap_id first = CLAP_INVALID_ID, second = CLAP_INVALID_ID;
    ASSERT_TRUE(timers->register_timer(host.host(), 30, &first));
    ASSERT_TRUE(timers->register_timer(host.host(), 100, &second));
    EXPECT_NE(first, second);
    EXPECT_TRUE(timers->unregister_timer(host.host(), first));
    // A timer can be removed once; its id is refused afterwards, and only the 100 ms timer
    // remains.
    EXPECT_FALSE(timers->unregister_timer(host.host(), first));
    ASSERT_EQ(host.timers().size(), 1u);
    EXPECT_EQ(host.timers()[0].periodMs, 100u);
    host.host()->request_callback(host.host());
    host.host()->request_restart(host.host());
    EXPECT_EQ(host.callbackRequests, 1);
    EXPECT_EQ(host.restartRequests, 1);
    EXPECT_TRUE(host.called("request_restart"));
}

TEST(ClapHostRecord, EventListsHandOutAlignedCopies) {
    ClapEventList events;
    events.addParamGesture(0, 3, true);  // 20 bytes: the next event still starts aligned
    events.addParamValue(17, 3, 0.25);
    events.addParamGesture(17, 3, false);
    // Reading goes through the copy, whose list must serve all three events itself.
    const ClapEventList copy = events;
    const clap_input_events* list = copy.list();
    ASSERT_EQ(list->size(list), 3u);
    const clap_event_header* value = list->get(list, 1);
    ASSERT_NE(value, nullptr);
    // The value event holds a double. Placed right after the 20-byte gesture it would be
    // misaligned where doubles need 8 bytes; the next fitting offset is 24.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(value) % alignof(clap_event_param_value), 0u);
    EXPECT_EQ(value->type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(value->time, 17u);
    EXPECT_EQ(reinterpret_cast<const clap_event_param_value*>(value)->value, 0.25);
    // In CLAP a note id of -1 is a wildcard, so the event isn't bound to a single note.
    EXPECT_EQ(reinterpret_cast<const clap_event_param_value*>(value)->note_id, -1);
    // An index equal to the size is already out of range and yields null.
    EXPECT_EQ(list->get(list, 3), nullptr);
}

TEST(ClapHostRecord, MemoryStreamsReadInChunks) {
    // Seven bytes in chunks of at most 3 arrive as 3, 3 and 1, though each read asks for 8; then 0
    // marks the end. A reader must therefore loop until 0 and not take a short read for the end.
    ClapMemoryIStream in("abcdefg", 3);
    // Zero-filled, so the eighth byte terminates the string compared at the end.
    char buffer[8] = {};
    const clap_istream* stream = in.stream();
    EXPECT_EQ(stream->read(stream, buffer, 8), 3);
    EXPECT_EQ(stream->read(stream, buffer + 3, 8), 3);
    EXPECT_EQ(stream->read(stream, buffer + 6, 8), 1);
    EXPECT_EQ(stream->read(stream, buffer + 7, 8), 0);
    EXPECT_STREQ(buffer, "abcdefg");
}

}  // namespace
