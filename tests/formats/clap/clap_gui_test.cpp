// The CLAP module's panel in a host's X11 window, driven as a CLAP host
// drives it: the gui extension embeds it, the host's timer and descriptor
// callbacks tick it on the host's thread, and the user's drags and clicks
// reach the host as gesture and value events through a params flush. The
// host here is the test itself, on one thread.
// gtest first: Xlib's macros (None, Bool) would otherwise rename its types.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "formats/clap/clap_abi.h"
#include "panel_checks.h"
#include "plugin/parameters.h"

namespace {

using panel_checks::kHeight;
using panel_checks::kWidth;

using panel_checks::openFiles;
using panel_checks::threads;

// The in-memory panel at the parameters' defaults.
std::vector<unsigned char> inMemoryPanel() {
    // Filled by parameter index, the order in which the plug-in numbers its parameters. The call
    // below needs its namespace, because the plain name would find this function itself.
    float defaults[dvq::kNumParameters];
    for (int i = 0; i < dvq::kNumParameters; ++i) defaults[i] = dvq::parameterInfo(i).defaultValue;
    return panel_checks::inMemoryPanel(DVQ_SNAPSHOT_PATH, defaults);
}

// What the host keeps of one output event, copied so that nothing points into the plug-in
// afterwards. A gesture leaves value at 0.0, and a type that is neither value nor gesture keeps
// CLAP_INVALID_ID as its param, so read type first.
struct Event {
    std::uint16_t type;
    clap_id param;
    double value;
};

// A CLAP host with the extensions an embedded panel needs, recording what
// the plug-in asks of it and on which thread.
class GuiHost {
public:
    // With a thread-check extension, which answers "neither the main nor
    // the audio thread" while threadsNeither is set.
    explicit GuiHost(bool offersThreadCheck = false) : offersThreadCheck(offersThreadCheck) {
        host.clap_version = CLAP_VERSION;
        // Each callback is a plain function pointer and finds its GuiHost through this field. The
        // plug-in holds the address of host, so a GuiHost must not be copied or moved once an
        // instance is made with it, and must outlive that instance.
        host.host_data = this;
        host.name = "gui test host";
        host.vendor = "test";
        host.url = "";
        host.version = "1";
        // Answers with pointers to this object's own members, which stay valid as long as the host
        // does. The ids are compared by their characters because the module may have its own copy
        // of each string. An unknown id gets null, CLAP's way of saying the host lacks the
        // extension.
        host.get_extension = [](const clap_host* h, const char* id) -> const void* {
            GuiHost& self = of(h);
            if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &self.timers;
            if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &self.descriptors;
            if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &self.params;
            if (!std::strcmp(id, CLAP_EXT_LOG)) return &self.log;
            if (!std::strcmp(id, CLAP_EXT_GUI)) return &self.gui;
            if (!std::strcmp(id, CLAP_EXT_STATE)) return &self.state;
            if (!std::strcmp(id, CLAP_EXT_THREAD_CHECK) && self.offersThreadCheck) return &self.threadCheck;
            return nullptr;
        };
        // Accepted and ignored: the tests call the plug-in themselves and never wait for a
        // restart, a process or a callback that it asked for.
        host.request_restart = host.request_process = host.request_callback = [](const clap_host*) {};
        // Ids count upward and are not used again, so a stale id cannot pass for a newer timer.
        // The period is only recorded, and runHost ticks every live timer in each of its rounds
        // whatever was asked.
        timers.register_timer = [](const clap_host* h, std::uint32_t period, clap_id* id) {
            GuiHost& self = of(h);
            self.checkThread();
            *id = self.nextTimer++;
            self.liveTimers.insert(*id);
            self.period = period;
            return true;
        };
        // erase gives the number removed, so a timer that is not live, or one given back twice, is
        // answered with false.
        timers.unregister_timer = [](const clap_host* h, clap_id id) {
            of(h).checkThread();
            return of(h).liveTimers.erase(id) == 1;
        };
        // insert reports whether the descriptor was new, so registering the same one twice is
        // refused.
        descriptors.register_fd = [](const clap_host* h, int fd, clap_posix_fd_flags) {
            of(h).checkThread();
            return of(h).liveDescriptors.insert(fd).second;
        };
        descriptors.modify_fd = [](const clap_host*, int, clap_posix_fd_flags) { return true; };
        descriptors.unregister_fd = [](const clap_host* h, int fd) {
            of(h).checkThread();
            return of(h).liveDescriptors.erase(fd) == 1;
        };
        params.rescan = [](const clap_host*, clap_param_rescan_flags) {};
        params.clear = [](const clap_host*, clap_id, clap_param_clear_flags) {};
        // Only sets a mark. The flush itself comes from runHost, since calling it here would enter
        // the plug-in again in the middle of its own call.
        params.request_flush = [](const clap_host* h) {
            of(h).checkThread();
            of(h).flushRequested = true;
        };
        // threadsNeither makes this false even on the true main thread. As is_audio_thread is
        // false in any case, a test can play a call from a foreign thread without starting one.
        threadCheck.is_main_thread = [](const clap_host* h) {
            return !of(h).threadsNeither && std::this_thread::get_id() == of(h).mainThread;
        };
        threadCheck.is_audio_thread = [](const clap_host*) { return false; };
        log.log = [](const clap_host* h, clap_log_severity severity, const char* message) {
            // A null message becomes an empty string, because building a std::string from a null
            // pointer is undefined.
            of(h).logged.push_back({severity, message ? message : ""});
        };
        gui.resize_hints_changed = [](const clap_host*) {};
        // Records the request and resizes the window within the same call, as a host that agrees
        // at once. Hosts made inside a test have no resizeWindow, and calling an empty
        // std::function throws, hence the check.
        gui.request_resize = [](const clap_host* h, std::uint32_t width, std::uint32_t height) {
            GuiHost& self = of(h);
            self.checkThread();
            self.resizes.push_back({width, height});
            if (self.resizeWindow) self.resizeWindow(width, height);
            return true;
        };
        gui.request_show = gui.request_hide = [](const clap_host*) { return false; };
        gui.closed = [](const clap_host*, bool) {};
        output.ctx = this;
        output.try_push = [](const clap_output_events* list, const clap_event_header* event) {
            GuiHost& self = *static_cast<GuiHost*>(list->ctx);
            // Starts with no parameter, so an event of an unexpected type is still recorded and
            // upsets the tests that count events.
            Event seen{event->type, CLAP_INVALID_ID, 0.0};
            if (event->type == CLAP_EVENT_PARAM_VALUE) {
                // The cast holds because the header is the first member of the full event, and
                // only after the type has been checked.
                const auto* change = reinterpret_cast<const clap_event_param_value*>(event);
                seen.param = change->param_id;
                seen.value = change->value;
            } else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END) {
                seen.param = reinterpret_cast<const clap_event_param_gesture*>(event)->param_id;
            }
            self.events.push_back(seen);
            return true;
        };
        input.ctx = this;
        // A list that is always empty: flush and process receive nothing from the host, so each
        // recorded change comes from the plug-in's side.
        input.size = [](const clap_input_events*) { return std::uint32_t{0}; };
        input.get = [](const clap_input_events*, std::uint32_t) -> const clap_event_header* { return nullptr; };
    }
    static GuiHost& of(const clap_host* h) { return *static_cast<GuiHost*>(h->host_data); }
    // Counts instead of failing on the spot; the tests compare offThreadCalls with 0 at their end.
    void checkThread() {
        if (std::this_thread::get_id() != mainThread) ++offThreadCalls;
    }

    clap_host host{};
    clap_host_timer_support timers{};
    clap_host_posix_fd_support descriptors{};
    clap_host_params params{};
    clap_host_thread_check threadCheck{};
    clap_host_log log{};
    clap_host_gui gui{};
    clap_host_state state{[](const clap_host* h) { ++of(h).dirtyMarks; }};
    int dirtyMarks = 0;
    bool offersThreadCheck;
    bool threadsNeither = false;
    std::vector<std::pair<clap_log_severity, std::string>> logged;
    clap_output_events output{};
    clap_input_events input{};
    // The thread that builds the host is taken for its main thread, so a GuiHost has to be made on
    // the thread that then drives the plug-in.
    std::thread::id mainThread = std::this_thread::get_id();
    clap_id nextTimer = 7;
    std::uint32_t period = 0;
    // Holds what is registered and not yet given back. Both sets being empty after a destroy is
    // how the tests see that the panel cleaned up.
    std::set<clap_id> liveTimers;
    std::set<int> liveDescriptors;
    bool flushRequested = false;
    int offThreadCalls = 0;
    std::vector<Event> events;
    // The sizes the plug-in asked for, each given to the host's window.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
    std::function<void(std::uint32_t, std::uint32_t)> resizeWindow;
};

// The module is loaded once for the suite, while each test gets its own X connection, parent
// window, host and plug-in instance. SetUp builds them in that dependency order and TearDown takes
// them apart from the other end.
class ClapGuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW resolves every symbol at loading, so a missing one fails here and not in the
        // middle of a test. RTLD_LOCAL keeps the module's symbols out of the lookup of others.
        module = dlopen(DVQ_CLAP_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        // The symbol names a data object, the entry structure itself, and not a function that
        // returns it.
        entry = static_cast<const clap_plugin_entry*>(dlsym(module, kClapEntrySymbol));
        ASSERT_NE(entry, nullptr);
        // CLAP wants init before any other use of the entry, so it precedes the first get_factory
        // in create.
        ASSERT_TRUE(entry->init(DVQ_CLAP_MODULE_PATH));
    }
    static void TearDownTestSuite() {
        if (entry) entry->deinit();
    }

    void SetUp() override {
        // Stops the test when the suite's loading found no entry, before anything is called
        // through it.
        ASSERT_NE(entry, nullptr);
        // Up to 500 tries 10 ms apart, about five seconds, for an X server that is still starting.
        for (int tries = 0; tries < 500 && !(display = XOpenDisplay(nullptr)); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(display, nullptr) << "no X display";
        parent = createParent();
        // The XSync makes the server carry out the resize before the plug-in's request returns.
        host.resizeWindow = [this](std::uint32_t width, std::uint32_t height) {  // as a host gives its window the size
            XResizeWindow(display, parent, width, height);
            XSync(display, False);
        };
        plugin = create();
        ASSERT_NE(plugin, nullptr);
        // The tests also pass other instances to this table and to the timer and descriptor ones,
        // so they count on one table serving every instance of the module.
        gui = static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
        ASSERT_NE(gui, nullptr);
        timer = static_cast<const clap_plugin_timer_support*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
        fd = static_cast<const clap_plugin_posix_fd_support*>(plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
        params = static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        ASSERT_TRUE(timer && fd && params);
    }
    void TearDown() override {
        // The panel goes before its instance, and both before the parent window and the
        // connection. The checks are needed because gtest runs this after a SetUp that stopped
        // halfway, and because the test in a child process calls it by hand and then clears plugin
        // and display.
        if (plugin) {
            if (guiCreated) gui->destroy(plugin);
            plugin->destroy(plugin);
        }
        if (!display) return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    const clap_plugin* create() { return create(host); }
    // The caller owns the instance and must destroy it; TearDown takes care of the fixture's own
    // only.
    const clap_plugin* create(GuiHost& with) {
        const auto* factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        if (!factory) return nullptr;
        const clap_plugin* made = factory->create_plugin(factory, &with.host, "net.gmk-5804-dvq.compressor");
        // init has to be the first call on a new instance. One that refuses it is still destroyed,
        // as creation had succeeded.
        if (made && !made->init(made)) {
            made->destroy(made);
            return nullptr;
        }
        return made;
    }
    Window createParent() {
        // Placed at (0, 0) of the screen and raised on top, so a point of the panel is the same
        // point of the screen. pointerTo and the menu clicks rely on that.
        Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapRaised(display, window);
        XSync(display, False);
        return window;
    }
    std::vector<Window> children(Window window) {
        Window root = 0, parentOfWindow = 0, *list = nullptr;
        unsigned count = 0;
        XQueryTree(display, window, &root, &parentOfWindow, &list, &count);
        // Without children Xlib gives a null list and a count of 0, which makes an empty vector. A
        // list that is there belongs to the caller and is freed with XFree.
        std::vector<Window> result(list, list + count);
        if (list) XFree(list);
        return result;
    }
    // create, set_scale, get_size, set_parent, show: as an embedding host does.
    bool openIn(Window window) { return openIn(plugin, window); }
    bool openIn(const clap_plugin* plugin, Window window) {
        if (!gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false)) return false;
        if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) return false;
        // Set as soon as create succeeded, so TearDown destroys the panel even when a later step
        // fails. For another instance it stays as it was, and that test must destroy its panel
        // itself.
        guiCreated = guiCreated || plugin == this->plugin;
        gui->set_scale(plugin, 1.0);
        std::uint32_t width = 0, height = 0;
        // Right after a scale of 1.0 the panel must have its base size; any other counts as a
        // failed opening.
        if (!gui->get_size(plugin, &width, &height) || width != kWidth || height != kHeight) return false;
        clap_window target{};
        target.api = CLAP_WINDOW_API_X11;
        target.x11 = window;
        return gui->set_parent(plugin, &target) && gui->show(plugin);
    }
    bool setParent(const clap_plugin* to, unsigned long window) {
        // Takes the id as an unsigned long so that a test can pass more than the 32 bits of an X11
        // id.
        clap_window target{};
        target.api = CLAP_WINDOW_API_X11;
        target.x11 = window;
        return gui->set_parent(to, &target);
    }
    void close() {
        gui->destroy(plugin);
        // Cleared so that TearDown does not destroy the panel a second time.
        guiCreated = false;
    }
    // The host's main loop for a while: its timers, the descriptors it
    // watches, and a flush whenever one was asked for.
    void runHost(int milliseconds) {
        // Rounds of 5 ms, so runHost(40) makes 8 of them and runHost(0) none. The time spent in
        // callbacks comes on top.
        for (int waited = 0; waited < milliseconds; waited += 5) {
            // Walks over a copy, because a callback may register or unregister and change the set,
            // which would invalidate an iterator into it. The timers below are copied for the same
            // reason.
            for (int descriptor : std::vector<int>(host.liveDescriptors.begin(), host.liveDescriptors.end())) {
                pollfd ready{descriptor, POLLIN, 0};
                // A timeout of 0 only looks and does not wait, so a quiet connection cannot hold
                // up the timers.
                if (poll(&ready, 1, 0) > 0) fd->on_fd(plugin, descriptor, CLAP_POSIX_FD_READ);
            }
            for (clap_id id : std::vector<clap_id>(host.liveTimers.begin(), host.liveTimers.end()))
                timer->on_timer(plugin, id);
            // While audio is processed the changes leave through the process call, and flush is
            // not called beside it. Otherwise a flush is made only when the plug-in asked for one.
            if (processing) {
                processBlock();
            } else if (host.flushRequested) {
                // Cleared before the call, so a request made during the flush is kept for the next
                // round.
                host.flushRequested = false;
                params->flush(plugin, &host.input, &host.output);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // One block of silence, as the audio thread would process it.
    void processBlock() {
        // Static arrays start as zeros, which makes the two input channels silent.
        static float left[64], right[64], outLeft[64], outRight[64];
        float* in[2] = {left, right};
        float* out[2] = {outLeft, outRight};
        clap_audio_buffer input{in, nullptr, 2, 0, 0}, output{out, nullptr, 2, 0, 0};
        // The -1 tells the plug-in that there is no steady time, and the null that there is no
        // transport. The block is 64 frames long, so the instance must be activated for at least
        // that many. It writes to the same output list as a flush, so tests read host.events
        // either way.
        clap_process block{-1, 64, nullptr, &input, &output, 1, 1, &host.input, &host.output};
        EXPECT_EQ(plugin->process(plugin, &block), CLAP_PROCESS_CONTINUE);
    }
    int differingPixels(Window window, const std::vector<unsigned char>& expected) {
        return panel_checks::differingPixels(display, window, expected);
    }
    void pointerTo(int x, int y) {
        // Goes through the X server as real input does, in screen coordinates. The XSync makes the
        // server take it, and the rounds that follow let the panel read and handle it before the
        // next step.
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
        runHost(40);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display, 1, down ? True : False, 0);
        XSync(display, False);
        runHost(40);
    }
    // A press and release of a mouse button (1 left, 3 right) at a point of the panel.
    void click(int x, int y, unsigned which) {
        pointerTo(x, y);
        // Press and release are separate steps with host rounds between them, so the panel sees
        // the button held for a while.
        for (Bool down : {True, False}) {
            XTestFakeButtonEvent(display, which, down, 0);
            XSync(display, False);
            runHost(40);
        }
    }
    // A right-click on the background at (21, 121) of the layout, the panel
    // drawn at halves / 2, opens the size menu with its corner at (20, 120);
    // then a left-click on a row (0 follows the host, 1 to 4 choose 100 to 300 %).
    void chooseFromMenu(int halves, int row) {
        // halves counts the drawing scale in halves to stay in whole numbers: 2 is 100 %, 3 is 150
        // %, 6 is 300 %. At 4 the point (21, 121) is clicked at (42, 242).
        const auto at = [&](int length) { return length * halves / 2; };
        click(at(21), at(121), 3);
        // Rows are 14 high and the 7 aims at the middle of one. Row 4 at twice the size is x = 58
        // * 2 = 116 and y = (120 + 56 + 7) * 2 = 366.
        click(at(20 + 38), at(120 + 14 * row + 7), 1);
    }
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    Size guiSize(const clap_plugin* of) {
        std::uint32_t width = 0, height = 0;
        EXPECT_TRUE(gui->get_size(of, &width, &height));
        return {width, height};
    }
    Size guiSize() { return guiSize(plugin); }
    // The panel's window in the parent.
    Size windowSize() {
        const std::vector<Window> inParent = children(parent);
        XWindowAttributes attributes{};
        // Anything but exactly one child gives {0, 0}, which equals no size of the panel, so a
        // missing or doubled window fails the caller's comparison.
        if (inParent.size() != 1 || !XGetWindowAttributes(display, inParent[0], &attributes)) return {0, 0};
        return {static_cast<std::uint32_t>(attributes.width), static_cast<std::uint32_t>(attributes.height)};
    }
    Size adjusted(std::uint32_t width, std::uint32_t height) {
        // adjust_size overwrites the two numbers it is given. They are this method's own copies,
        // so the caller's proposal stays as it was.
        EXPECT_TRUE(gui->adjust_size(plugin, &width, &height));
        return {width, height};
    }
    std::string saveState(const clap_plugin* of) {
        const auto* state = static_cast<const clap_plugin_state*>(of->get_extension(of, CLAP_EXT_STATE));
        std::string bytes;
        // Takes all the bytes of every write and says so, so the plug-in never meets a partial
        // write here.
        clap_ostream out{&bytes, [](const clap_ostream* stream, const void* data, std::uint64_t size) {
                             static_cast<std::string*>(stream->ctx)->append(static_cast<const char*>(data), size);
                             return static_cast<std::int64_t>(size);
                         }};
        EXPECT_TRUE(state && state->save(of, &out));
        return bytes;
    }
    bool loadState(const clap_plugin* into, const std::string& bytes) {
        const auto* state = static_cast<const clap_plugin_state*>(into->get_extension(into, CLAP_EXT_STATE));
        // The text and the position reached in it. Each read moves the position on, so the pair
        // must live until load returns.
        std::pair<const std::string*, std::size_t> source{&bytes, 0};
        clap_istream in{&source, [](const clap_istream* stream, void* data, std::uint64_t size) {
                            auto& [text, at] = *static_cast<std::pair<const std::string*, std::size_t>*>(stream->ctx);
                            // Never more than is left: at the end n is 0, which a CLAP stream
                            // reads as the end of the data.
                            const std::size_t n = std::min<std::size_t>(size, text->size() - at);
                            std::memcpy(data, text->data() + at, n);
                            at += n;
                            return static_cast<std::int64_t>(n);
                        }};
        return state && state->load(into, &in);
    }
    double valueOf(clap_id id) {
        double value = -1.0;
        EXPECT_TRUE(params->get_value(plugin, id, &value));
        return value;
    }

    // The rounds of BogusParentsLeaveNothingBehindForTheNextValidOne.
    void bogusParentsThenAValidOne() {
        // The children of the root are the top-level windows, so counting them shows a panel left
        // behind outside any parent. These steps are a method of their own because a failed ASSERT
        // only leaves the function it is in, and the child process must still clean up and report.
        const Window root = DefaultRootWindow(display);
        ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
        guiCreated = true;
        ASSERT_TRUE(setParent(plugin, parent));  // once first: what is made once per process exists
        const int threadsBefore = threads(), filesBefore = openFiles();
        const std::size_t topLevelBefore = children(root).size();
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            // An id that was real a moment ago. The XSync makes sure the server has destroyed the
            // window before the plug-in is given its id.
            const Window destroyed = createParent();
            XDestroyWindow(display, destroyed);
            XSync(display, False);
            EXPECT_FALSE(setParent(plugin, 0));
            EXPECT_FALSE(setParent(plugin, destroyed));
            EXPECT_FALSE(gui->show(plugin)) << "show after a refused parent opened a panel";
            EXPECT_FALSE(setParent(plugin, (1ul << 32) | parent)) << "a 64-bit id taken for its low 32 bits";
            EXPECT_FALSE(setParent(plugin, ~0ul));
            EXPECT_FALSE(setParent(plugin, root)) << "the screen itself is no host's window";
            // Odd rounds use the fixture's parent and even ones a new window, so a panel has to
            // recover both in a known window and in a fresh one.
            const Window valid = round % 2 ? parent : createParent();
            ASSERT_TRUE(setParent(plugin, valid));
            ASSERT_TRUE(gui->show(plugin));
            XSync(display, False);
            EXPECT_EQ(children(valid).size(), 1u);
            // In an even round the new parent is itself a top-level window, hence the one more. A
            // panel beside it would make two.
            EXPECT_EQ(children(root).size(), topLevelBefore + (valid == parent ? 0 : 1));
            // One timer and one descriptor after any number of moves: a change of parent must not
            // add to those already registered.
            EXPECT_EQ(host.liveTimers.size(), 1u);
            EXPECT_EQ(host.liveDescriptors.size(), 1u);
            // Only rounds 0, 10, 20, 30, 40 and 50 let the panel tick, which keeps the whole run
            // well short of the time limit.
            if (round % 10 == 0) runHost(20);
            if (valid != parent) {
                // The panel moves out first, since X destroys a window together with its children.
                ASSERT_TRUE(setParent(plugin, parent));
                XDestroyWindow(display, valid);
                XSync(display, False);
            }
    }
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_EQ(openFiles(), filesBefore);
    }

    static inline void* module = nullptr;
    static inline const clap_plugin_entry* entry = nullptr;
    GuiHost host;
    Display* display = nullptr;
    Window parent = 0;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_timer_support* timer = nullptr;
    const clap_plugin_posix_fd_support* fd = nullptr;
    const clap_plugin_params* params = nullptr;
    // True from a successful create to the destroy of the fixture's own panel. A test that calls
    // gui->create directly has to set it, or TearDown leaves the panel open.
    bool guiCreated = false;
    // Set by a test once start_processing succeeded; runHost then sends blocks in place of
    // flushes.
    bool processing = false;
};

TEST_F(ClapGuiTest, EmbedsOnTheHostsTimerWithoutAThreadAndDrawsThePanel) {
    const int threadsBefore = threads();
    ASSERT_TRUE(openIn(parent));
    EXPECT_EQ(threads(), threadsBefore) << "the panel made a thread of its own";
    EXPECT_EQ(host.liveTimers.size(), 1u);
    EXPECT_EQ(host.liveDescriptors.size(), 1u) << "the X connection is watched";
    EXPECT_GT(host.period, 0u);
    const std::vector<Window> inParent = children(parent);
    ASSERT_EQ(inParent.size(), 1u);
    const std::vector<unsigned char> expected = inMemoryPanel();
    // Three bytes a pixel, 226 * 300 * 3 = 203400. Checked first so that the comparison does not
    // run past a short picture.
    ASSERT_EQ(expected.size(), std::size_t(kWidth * kHeight * 3));
    // Starts as if every pixel differed, so at least one round is made. The loop ends at the first
    // match and gives up after 60 rounds of 50 ms, about three seconds.
    int differing = kWidth * kHeight;
    for (int round = 0; round < 60 && differing != 0; ++round) {
        runHost(50);
        differing = differingPixels(inParent[0], expected);
    }
    EXPECT_EQ(differing, 0) << "pixels differ from the in-memory panel";
    EXPECT_EQ(host.offThreadCalls, 0);
    EXPECT_TRUE(host.events.empty()) << "opening the panel changed a value";
}

TEST_F(ClapGuiTest, DragsAndClicksReachTheHostAsGesturesAndValues) {
    ASSERT_TRUE(openIn(parent));
    runHost(100);
    pointerTo(113, 66);  // "Reduction"
    button(true);
    pointerTo(113, 26);  // 40 pixels up: a tenth of the range
    button(false);
    runHost(40);
    // At least a begin, one value and an end. The drag may be reported in several steps, so the
    // number of values between is left open.
    ASSERT_GE(host.events.size(), 3u);
    EXPECT_EQ(host.events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(host.events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    bool sawValue = false;
    for (const Event& e : host.events) {
        EXPECT_EQ(e.param, 0u);
        if (e.type == CLAP_EVENT_PARAM_VALUE) sawValue = true;
    }
    EXPECT_TRUE(sawValue);
    // Forty pixels for a tenth make 400 for the whole range, so the value goes from 0 to 0.1. The
    // tolerance is there because 0.1 has no exact binary form.
    EXPECT_NEAR(valueOf(0), 0.1, 1e-6);

    host.events.clear();
    pointerTo(190, 250);  // "Boost"
    button(true);
    button(false);
    runHost(40);
    // A click on a switch is one change, so the count is exact here, unlike the drag's. The two
    // gesture events enclose the value.
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(host.events[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(host.events[1].param, static_cast<clap_id>(dvq::kBoost));
    EXPECT_EQ(host.events[1].value, 1.0);
    EXPECT_EQ(host.events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_EQ(valueOf(dvq::kBoost), 1.0);
    EXPECT_EQ(host.offThreadCalls, 0);
}

TEST_F(ClapGuiTest, WhileProcessingTheChangesLeaveWithTheNextBlock) {
    // CLAP's order: activate, then start_processing, then blocks. The largest block is 64 frames,
    // the length processBlock sends.
    ASSERT_TRUE(plugin->activate(plugin, 44100.0, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    processing = true;
    ASSERT_TRUE(openIn(parent));
    runHost(100);
    host.events.clear();
    pointerTo(190, 250);  // "Boost"
    button(true);
    button(false);
    runHost(40);
    // runHost makes no flush while processing is set, so these three events can only have come out
    // of a process call.
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(host.events[1].param, static_cast<clap_id>(dvq::kBoost));
    EXPECT_EQ(valueOf(dvq::kBoost), 1.0);
    close();
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
}

TEST_F(ClapGuiTest, RefusesFloatingWindowsAndOtherApis) {
    EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_WIN32, false));
    // Succeeds only if the refused calls above left no panel behind, since an instance takes one
    // at a time.
    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    guiCreated = true;
    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_X11, false)) << "one panel per instance";
    EXPECT_FALSE(gui->set_size(plugin, 300, 400)) << "no size of the panel's";
    clap_window bogus{};
    bogus.api = CLAP_WINDOW_API_X11;
    bogus.x11 = 0x7FFFFFF0;  // no such window
    // An X connection takes a descriptor, so a refused parent that left one open would show in
    // this count.
    const int filesBefore = openFiles();
    EXPECT_FALSE(gui->set_parent(plugin, &bogus));
    EXPECT_EQ(openFiles(), filesBefore);
    EXPECT_TRUE(host.liveTimers.empty());
    EXPECT_TRUE(host.liveDescriptors.empty());
}

// The host's factor sizes the panel: get_size answers at once, before the
// window opens too, and at its next tick the open window takes the size and
// asks the host for it, once for each change. A factor that names no size
// changes nothing.
TEST_F(ClapGuiTest, TheHostsScaleSizesThePanelAndTheHostIsAskedForIt) {
    ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
    guiCreated = true;
    ASSERT_TRUE(gui->set_scale(plugin, 2.0));
    EXPECT_EQ(guiSize(), Size(452, 600)) << "before the window opens";
    ASSERT_TRUE(setParent(plugin, parent) && gui->show(plugin));
    runHost(60);
    EXPECT_EQ(windowSize(), Size(452, 600));
    EXPECT_TRUE(host.resizes.empty()) << "the host had the size from get_size";
    // The panel is drawn at 100, 150, 200 or 300 %. A factor of 1.25 gives the 150 % size and 4.0
    // stays at the largest, so 1.25 to 1.5 and 3.0 to 4.0 are steps without a change of size.
    const struct {
        double factor;
        Size size;
    } cases[] = {{1.0, {226, 300}}, {1.25, {339, 450}}, {1.5, {339, 450}},
                 {2.0, {452, 600}}, {3.0, {678, 900}},  {4.0, {678, 900}}};
    Size known{452, 600};
    std::size_t changes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        ASSERT_TRUE(gui->set_scale(plugin, c.factor));
        EXPECT_EQ(guiSize(), c.size);
        // Starting from 452 by 600, the count after each row is 1, 2, 2, 3, 4, 4: the host is
        // asked when the size differs and not for every factor.
        if (c.size != known) ++changes;
        known = c.size;
        runHost(60);
        EXPECT_EQ(windowSize(), c.size);
        // Ends the test on a wrong count. The first row already changes the size, so back() below
        // always has an element.
        ASSERT_EQ(host.resizes.size(), changes);
        EXPECT_EQ(host.resizes.back(), c.size);
    }
    // Not a number, zero, a negative and infinity: none can be a scale, and the last good size has
    // to stay.
    for (double unusable : {std::nan(""), 0.0, -1.0, HUGE_VAL}) {
        EXPECT_FALSE(gui->set_scale(plugin, unusable)) << unusable;
        EXPECT_EQ(guiSize(), Size(678, 900)) << unusable;
    }
    runHost(60);
    EXPECT_EQ(windowSize(), Size(678, 900));
    EXPECT_EQ(host.resizes.size(), changes);
    EXPECT_EQ(host.offThreadCalls, 0);
}

// The user's size from the panel's menu wins over the host's factor, the
// host is asked for it, and it travels with the state; a version 1 record,
// from before there was a choice, loads as following the host.
TEST_F(ClapGuiTest, TheUsersSizeWinsOverTheHostsAndTravelsWithTheState) {
    ASSERT_TRUE(openIn(parent));
    ASSERT_TRUE(gui->set_scale(plugin, 2.0));
    runHost(60);
    ASSERT_EQ(windowSize(), Size(452, 600));
    // The 4 halves match the 200 % at which the panel is drawn at this moment; with another number
    // the clicks would miss the menu's row.
    chooseFromMenu(4, 4);  // 300 %
    runHost(60);
    EXPECT_EQ(host.dirtyMarks, 1) << "the host hears that its saved state is out of date";
    EXPECT_EQ(guiSize(), Size(678, 900));
    EXPECT_EQ(windowSize(), Size(678, 900));
    ASSERT_FALSE(host.resizes.empty());
    EXPECT_EQ(host.resizes.back(), Size(678, 900));
    ASSERT_TRUE(gui->set_scale(plugin, 1.0));
    EXPECT_EQ(guiSize(), Size(678, 900)) << "the host's factor overrode the user's size";
    // With a size chosen by the user that one is the only answer, and the host cannot set another.
    EXPECT_EQ(adjusted(226, 300), Size(678, 900));
    EXPECT_FALSE(gui->set_size(plugin, 226, 300));
    const std::string saved = saveState(plugin);
    ASSERT_EQ(saved.size(), 292u);
    // The word is stored low byte first: 0x2C and 0x01 make 0x012C, which is 300. The length of 4
    // is given because a string built from the literal alone would end at its first zero byte.
    EXPECT_EQ(saved.substr(288), std::string("\x2C\x01\0\0", 4)) << "300 in the panel word";

    GuiHost otherHost;
    const clap_plugin* other = create(otherHost);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(gui->create(other, CLAP_WINDOW_API_X11, false));
    // 1.5 gives a size that is neither the base size nor the one in the saved state, so the two
    // loads below can be told apart by the size alone.
    ASSERT_TRUE(gui->set_scale(other, 1.5));
    EXPECT_TRUE(loadState(other, saved));
    EXPECT_EQ(guiSize(other), Size(678, 900)) << "the state's choice";
    // An older record is made from the new one: the last four bytes, the panel word, are cut off
    // and the version at byte 8 is set to 1.
    std::string firstVersion = saved.substr(0, 288);
    firstVersion[8] = 1;
    EXPECT_TRUE(loadState(other, firstVersion));
    EXPECT_EQ(guiSize(other), Size(339, 450)) << "a version 1 record follows the host";
    gui->destroy(other);
    other->destroy(other);

    // The panel is now at 300 %, hence 6 halves. The host's last factor was 1.0, refused no effect
    // until now, so following it again gives 226 by 300.
    chooseFromMenu(6, 0);  // follow the host again
    runHost(60);
    EXPECT_EQ(guiSize(), Size(226, 300));
    EXPECT_EQ(windowSize(), Size(226, 300));
    EXPECT_EQ(host.resizes.back(), Size(226, 300));
    // A choice of following the host is saved as zero in the panel word.
    EXPECT_EQ(saveState(plugin).substr(288), std::string(4, '\0'));
    EXPECT_TRUE(host.events.empty()) << "the menu changed a value";
    EXPECT_EQ(host.offThreadCalls, 0);
}

// The host's window takes the panel's sizes alone, 226:300 in steps:
// adjust_size answers the nearest, set_size takes exactly such a size and
// refuses any other with nothing changed.
TEST_F(ClapGuiTest, TheHostsWindowTakesThePanelsSizesAlone) {
    ASSERT_TRUE(openIn(parent));
    EXPECT_TRUE(gui->can_resize(plugin));
    clap_gui_resize_hints hints{};
    ASSERT_TRUE(gui->get_resize_hints(plugin, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
    EXPECT_EQ(Size(hints.aspect_ratio_width, hints.aspect_ratio_height), Size(226, 300));
    const struct {
        // {0, 0} and the largest unsigned pair are the ends of what a host can propose; the
        // answers are the smallest and the largest size, so the search must not overflow on the
        // way.
        Size proposed, answer;
    } cases[] = {{{300, 400}, {339, 450}}, {{500, 500}, {452, 600}}, {{700, 850}, {678, 900}},
                 {{0, 0}, {226, 300}},     {{~0u, ~0u}, {678, 900}},  {{226, 300}, {226, 300}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.proposed));
        EXPECT_EQ(adjusted(c.proposed.first, c.proposed.second), c.answer);
        // The size the previous row left, or the opening size in the first. A refused proposal
        // must leave this and the number of requests to the host untouched.
        const Size before = guiSize();
        const std::size_t asked = host.resizes.size();
        // The last row proposes a size of the panel's own, for which there is nothing to refuse.
        if (c.proposed != c.answer) {
            EXPECT_FALSE(gui->set_size(plugin, c.proposed.first, c.proposed.second));
            runHost(40);
            EXPECT_EQ(guiSize(), before);
            EXPECT_EQ(windowSize(), before);
            EXPECT_EQ(host.resizes.size(), asked);
        }
        EXPECT_TRUE(gui->set_size(plugin, c.answer.first, c.answer.second));
        EXPECT_EQ(guiSize(), c.answer);
        runHost(40);
        EXPECT_EQ(windowSize(), c.answer);
    }
}

// Every gui call, and the timer and descriptor callbacks that drive the
// panel, from a thread the host's thread-check calls neither its main nor
// its audio thread: each is refused, changes nothing and is logged as the
// host's misbehaviour. A host without thread-check gets the answers it
// always got.
TEST_F(ClapGuiTest, GuiCallsOnAThreadThatIsNeitherMainNorAudioAreRefused) {
    const Window other = createParent();
    // The order matters, as the calls run one after another on the same panel: show and hide
    // follow set_parent, and destroy comes last because it ends the panel that the others need.
    const struct {
        const char* name;
        bool answers;   // false: a call without an answer
        bool accepted;  // the answer where the call is accepted
        // Takes the instance and its host, because the same table runs for two pairs, and the
        // timer and descriptor calls need the ids registered with that host.
        std::function<bool(const clap_plugin*, GuiHost&)> call;
    } calls[] = {
        {"is_api_supported", true, true,
         [&](const clap_plugin* p, GuiHost&) { return gui->is_api_supported(p, CLAP_WINDOW_API_X11, false); }},
        {"get_preferred_api", true, true,
         [&](const clap_plugin* p, GuiHost&) {
             const char* api = nullptr;
             bool floating = true;
             return gui->get_preferred_api(p, &api, &floating);
         }},
        {"create", true, false,  // one panel per instance
         [&](const clap_plugin* p, GuiHost&) { return gui->create(p, CLAP_WINDOW_API_X11, false); }},
        {"set_scale", true, true, [&](const clap_plugin* p, GuiHost&) { return gui->set_scale(p, 1.0); }},
        {"get_size", true, true,
         [&](const clap_plugin* p, GuiHost&) {
             std::uint32_t width = 0, height = 0;
             return gui->get_size(p, &width, &height) && width == kWidth && height == kHeight;
         }},
        {"can_resize", true, true, [&](const clap_plugin* p, GuiHost&) { return gui->can_resize(p); }},
        {"get_resize_hints", true, true,
         [&](const clap_plugin* p, GuiHost&) {
             clap_gui_resize_hints hints{};
             return gui->get_resize_hints(p, &hints);
         }},
        {"adjust_size", true, true,
         [&](const clap_plugin* p, GuiHost&) {
             std::uint32_t width = kWidth, height = kHeight;
             return gui->adjust_size(p, &width, &height);
         }},
        {"set_size", true, true, [&](const clap_plugin* p, GuiHost&) { return gui->set_size(p, kWidth, kHeight); }},
        {"set_transient", true, false,
         [&](const clap_plugin* p, GuiHost&) {
             clap_window target{};
             target.api = CLAP_WINDOW_API_X11;
             target.x11 = other;
             return gui->set_transient(p, &target);
         }},
        {"suggest_title", false, false,
         [&](const clap_plugin* p, GuiHost&) {
             gui->suggest_title(p, "a title");
             // Returned only to fit the table; it equals the row's accepted value, so the first
             // loop can compare all rows alike.
             return false;
         }},
        {"on_timer", false, false,
         [&](const clap_plugin* p, GuiHost& with) {
             // Guards against the first element of an empty set. In the second half a skipped call
             // would still fail, as nothing would be logged for it.
             if (!with.liveTimers.empty()) timer->on_timer(p, *with.liveTimers.begin());
             return false;
         }},
        {"on_fd", false, false,
         [&](const clap_plugin* p, GuiHost& with) {
             if (!with.liveDescriptors.empty()) fd->on_fd(p, *with.liveDescriptors.begin(), CLAP_POSIX_FD_READ);
             return false;
         }},
        {"set_parent", true, true, [&](const clap_plugin* p, GuiHost&) { return setParent(p, other); }},
        {"show", true, true, [&](const clap_plugin* p, GuiHost&) { return gui->show(p); }},
        {"hide", true, true, [&](const clap_plugin* p, GuiHost&) { return gui->hide(p); }},
        {"destroy", false, false,
         [&](const clap_plugin* p, GuiHost&) {
             gui->destroy(p);
             return false;
         }},
    };

    {
        SCOPED_TRACE("a host without thread-check");
        ASSERT_TRUE(openIn(parent));
        for (const auto& c : calls) EXPECT_EQ(c.call(plugin, host), c.accepted) << c.name;
        // The table's destroy went straight to the plug-in and not through close, so the flag is
        // cleared by hand to keep TearDown from destroying twice.
        guiCreated = false;
        EXPECT_TRUE(host.logged.empty());
        EXPECT_TRUE(host.liveTimers.empty()) << "destroy did not close the panel";
    }

    SCOPED_TRACE("a host whose thread-check answers neither");
    // Declared before its instance and alive until after that is destroyed, as the plug-in keeps a
    // pointer to it.
    GuiHost checking(true);
    const clap_plugin* checked = create(checking);
    ASSERT_NE(checked, nullptr);
    checking.threadsNeither = true;
    EXPECT_FALSE(gui->create(checked, CLAP_WINDOW_API_X11, false));
    checking.threadsNeither = false;
    // Calls create again, which an instance with a panel refuses, so success shows that the
    // refused call made nothing. guiCreated stays false here, and the panel is destroyed at the
    // end of this test.
    ASSERT_TRUE(openIn(checked, parent)) << "the refused create made a panel";
    XSync(display, False);
    ASSERT_EQ(children(parent).size(), 1u);
    ASSERT_EQ(checking.liveTimers.size(), 1u);
    checking.threadsNeither = true;
    checking.logged.clear();
    for (const auto& c : calls) {
        const std::size_t loggedBefore = checking.logged.size();
        const bool answer = c.call(checked, checking);
        if (c.answers) {
            EXPECT_FALSE(answer) << c.name;
        }
        // The log is the stronger proof: create and set_transient answer false on the right thread
        // too, so only the new line shows that the thread was the reason.
        ASSERT_EQ(checking.logged.size(), loggedBefore + 1) << c.name << " was not logged";
        EXPECT_EQ(checking.logged.back().first, CLAP_LOG_HOST_MISBEHAVING) << c.name;
        EXPECT_NE(checking.logged.back().second.find(c.name), std::string::npos) << checking.logged.back().second;
    }
    XSync(display, False);
    // The set_parent, hide and destroy of the table all ran by now, yet the panel must still be in
    // its first parent.
    EXPECT_EQ(children(parent).size(), 1u) << "the panel moved, closed or was destroyed";
    EXPECT_TRUE(children(other).empty());
    EXPECT_EQ(checking.liveTimers.size(), 1u);
    EXPECT_EQ(checking.liveDescriptors.size(), 1u);
    EXPECT_EQ(checking.offThreadCalls, 0);

    // Back to the main thread first, or the destroy below would be refused like the others and the
    // panel would stay.
    checking.threadsNeither = false;
    EXPECT_TRUE(gui->hide(checked));
    gui->destroy(checked);
    checked->destroy(checked);
    EXPECT_TRUE(checking.liveTimers.empty());
    EXPECT_TRUE(checking.liveDescriptors.empty());
    // TearDown destroys only the fixture's parent, so this window is removed here.
    XDestroyWindow(display, other);
}

// A host's bogus parents (none, a destroyed window, an id past the 32 bits
// of an X11 Window that names a real window in its low bits, the root) and
// then a valid parent, again and again: each bogus one leaves nothing
// behind, a show after a refusal opens nothing, and the valid parent takes
// the panel every time. In a child process, where a hang ends as a failure.
TEST_F(ClapGuiTest, BogusParentsLeaveNothingBehindForTheNextValidOne) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";  // the child opens its own display
    constexpr unsigned kLimitSeconds = 90;
    // The parent process sees only how the child ended. A hang ends by the alarm's signal, which
    // is no exit with code 0, and failed checks are turned into code 1, since failures recorded in
    // the child do not reach the parent's result.
    EXPECT_EXIT(
        {
            alarm(kLimitSeconds);
            // The child prints nothing of its own: its failures go out on
            // stderr, which the parent shows.
            ::testing::TestPartResultArray failures;
            {
                const ::testing::ScopedFakeTestPartResultReporter reporter(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
                bogusParentsThenAValidOne();
            }
            TearDown();  // the panel, the instance and the display go before the exit
            plugin = nullptr;
            display = nullptr;
            for (int i = 0; i < failures.size(); ++i)
                std::fprintf(stderr, "%s:%d: %s\n", failures.GetTestPartResult(i).file_name(),
                             failures.GetTestPartResult(i).line_number(), failures.GetTestPartResult(i).message());
            std::exit(failures.size() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "a failure, a hang past " << kLimitSeconds << " s or a crash: the child's output is above";
}

TEST_F(ClapGuiTest, OpenAndCloseCyclesLeaveNothingBehind) {
    ASSERT_TRUE(openIn(parent));  // once first: what is made once per process exists
    close();
    const int threadsBefore = threads(), filesBefore = openFiles();
    for (int cycle = 0; cycle < 100; ++cycle) {
        ASSERT_TRUE(openIn(parent)) << "cycle " << cycle;
        // Every tenth cycle runs for 40 ms so that the panel ticks before it closes. The others
        // make no round at all, so closing right after opening is covered too.
        runHost(cycle % 10 == 0 ? 40 : 0);
        close();
    }
    XSync(display, False);
    EXPECT_TRUE(children(parent).empty());
    EXPECT_TRUE(host.liveTimers.empty());
    EXPECT_TRUE(host.liveDescriptors.empty());
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_EQ(openFiles(), filesBefore);
}

}  // namespace
