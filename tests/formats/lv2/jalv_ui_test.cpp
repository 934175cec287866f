// The bundle's X11 UI as Debian's jalv.gtk3 opens it: a JACK client on the
// server that with_jack_server.sh started, the UI embedded in jalv's window
// on the test display, driven with XTest as a user would.
// gtest first: Xlib's macros (None, Bool) would otherwise rename its types.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugin/parameters.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPluginUri = "urn:gmk-5804-dvq:lv2";
constexpr int kWidth = 226, kHeight = 300;
constexpr unsigned kFirstParameterPort = 4;  // after the four audio ports

void waitMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Other programs take their time on a busy machine; the conditions tell.
template <typename Condition>
bool waitUntil(Condition condition, int milliseconds = 5000) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (condition()) return true;
        waitMs(10);
    }
    return condition();
}

std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// The ports of every client on this test's JACK server.
std::string jackPorts() { return commandOutput("jack_lsp 2>/dev/null"); }

// Where the UI's controls are on its panel, and the port each one writes.
struct Knob {
    const char* name;
    int x, y;  // centre
    unsigned port;
};
const Knob kKnobs[] = {
    {"Reduction", 113, 66, kFirstParameterPort + dvq::kReduction},
    {"Gain", 113, 174, kFirstParameterPort + dvq::kGain},
};
struct Switch {
    const char* name;
    int x, y;
    unsigned port;
};
const Switch kSwitches[] = {
    {"Comp/Limit", 47, 68, kFirstParameterPort + dvq::kCompLimit},
    {"Boost", 191, 251, kFirstParameterPort + dvq::kBoost},
    {"Stereo link", 46, 196, kFirstParameterPort + dvq::kStereoLink},
    {"Noise gate", 46, 251, kFirstParameterPort + dvq::kNoiseGate},
};

float defaultOfPort(unsigned port) { return dvq::parameterInfo(static_cast<int>(port - kFirstParameterPort)).defaultValue; }

// One run of jalv.gtk3 with the bundle; every value its UI writes to the
// host is logged by the preloaded ui_write_log module.
class JalvRun {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;
    JalvRun(const fs::path& dir, int number, const Environment& environment = {}) {
        out = dir / ("jalv-" + std::to_string(number) + ".out");
        err = dir / ("jalv-" + std::to_string(number) + ".err");
        writes = dir / ("writes-" + std::to_string(number) + ".log");
        options = dir / ("options-" + std::to_string(number) + ".log");
        std::fflush(stdout);
        std::fflush(stderr);
        pid = fork();
        if (pid != 0) return;
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        setenv("LV2_PATH", fs::path(DVQ_LV2_BUNDLE_DIR).parent_path().c_str(), 1);
        setenv("LD_PRELOAD", DVQ_UI_WRITE_LOG_MODULE, 1);
        setenv("DVQ_UI_WRITE_LOG", writes.c_str(), 1);
        setenv("DVQ_UI_OPTIONS_LOG", options.c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus on a test machine
        setenv("GSETTINGS_BACKEND", "memory", 1);
        const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFile < 0 || errFile < 0 || dup2(outFile, 1) < 0 || dup2(errFile, 2) < 0) _exit(126);
        execlp("jalv.gtk3", "jalv.gtk3", "--print-controls", kPluginUri, static_cast<char*>(nullptr));
        std::perror("jalv.gtk3");
        _exit(127);
    }
    ~JalvRun() {
        if (running()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    bool running() {
        if (pid <= 0 || exited) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            exitStatus = status;
        }
        return !exited;
    }
    // waitpid's status once jalv has ended, or -1 if it went on running.
    int waitForExit() {
        waitUntil([&] { return !running(); }, 10000);
        return exited ? exitStatus : -1;
    }
    std::string output() const { return readText(out) + readText(err); }
    // What jalv gave its UI at instantiate: "scaleFactor VALUE", "options
    // given" (without a scale factor), "options none"; empty until then.
    std::string optionsGiven() const { return readText(options); }

    // Every value written, as (port, value), in order.
    std::vector<std::pair<unsigned, std::string>> writtenLines() const {
        std::vector<std::pair<unsigned, std::string>> lines;
        std::istringstream log(readText(writes));
        for (std::string line; std::getline(log, line);) {
            const std::size_t space = line.find(' ');
            if (space == std::string::npos) continue;
            lines.emplace_back(static_cast<unsigned>(std::stoul(line.substr(0, space))), line.substr(space + 1));
        }
        return lines;
    }
    std::vector<float> valuesWrittenTo(unsigned port) const {
        std::vector<float> values;
        for (const auto& [index, text] : writtenLines())
            if (index == port) values.push_back(std::strtof(text.c_str(), nullptr));
        return values;
    }

    std::string written(unsigned port) const {
        std::string list;
        for (const auto& [index, text] : writtenLines())
            if (index == port) list += (list.empty() ? "" : ", ") + text;
        return list.empty() ? "nothing written" : "written " + list;
    }

    pid_t pid = -1;

private:
    fs::path out, err, writes, options;
    bool exited = false;
    int exitStatus = 0;
};

class JalvUi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/dvq-jalv-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suiteDir = pattern;
    }
    static void TearDownTestSuite() { fs::remove_all(suiteDir); }

    void SetUp() override {
        ASSERT_NE(std::getenv("JACK_DEFAULT_SERVER"), nullptr) << "run under with_jack_server.sh";
        waitUntil([&] { return (display = XOpenDisplay(nullptr)) != nullptr; });
        ASSERT_NE(display, nullptr) << "no X display";
        // jalv's windows come and go while the tree is read: a request about
        // one that is gone fails, instead of Xlib ending the test program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        netWmPid = XInternAtom(display, "_NET_WM_PID", False);
        wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
        wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    std::vector<Window> children(Window window) {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &list, &count)) return {};
        std::vector<Window> result(list, list + count);
        if (list) XFree(list);
        return result;
    }
    long pidOf(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &remaining, &data) == Success &&
            data && format == 32 && items == 1)
            pid = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return pid;
    }
    // jalv's main window: the viewable top-level that names its process.
    Window topLevelOf(pid_t pid) {
        for (Window window : children(DefaultRootWindow(display))) {
            XWindowAttributes attributes;
            if (pidOf(window) == pid && XGetWindowAttributes(display, window, &attributes) &&
                attributes.map_state == IsViewable)
                return window;
        }
        return 0;
    }
    // The panel's size for what jalv gave the UI: the smallest of 100, 150,
    // 200 and 300 % at or above its scale factor, 100 % without one.
    static std::pair<int, int> panelSizeFor(const std::string& optionsGiven) {
        float factor = 1.0f;
        if (optionsGiven.rfind("scaleFactor ", 0) == 0) factor = std::strtof(optionsGiven.c_str() + 12, nullptr);
        const int halves = factor <= 1.0f ? 2 : factor <= 1.5f ? 3 : factor <= 2.0f ? 4 : 6;
        return {kWidth * halves / 2, kHeight * halves / 2};
    }
    // The innermost viewable window of the panel's size below a window: the
    // UI's own, inside the host's window of the same size that holds it.
    Window panelBelow(Window window, std::pair<int, int> size = {kWidth, kHeight}) {
        Window found = 0;
        int foundDepth = 0;
        std::vector<std::pair<Window, int>> pending{{window, 0}};
        while (!pending.empty()) {
            const auto [current, depth] = pending.back();
            pending.pop_back();
            for (Window child : children(current)) {
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(display, child, &attributes) || attributes.map_state != IsViewable) continue;
                if (attributes.width == size.first && attributes.height == size.second && depth + 1 > foundDepth) {
                    found = child;
                    foundDepth = depth + 1;
                }
                pending.emplace_back(child, depth + 1);
            }
        }
        return found;
    }
    // Waits for jalv's window with the UI in it.
    // jalv with the panel up, started again where the JACK server refused
    // its client (the server may, while a client of the same name is still
    // going away); the panel is 0 when it did not come up.
    std::unique_ptr<JalvRun> startJalv(int number, Window& panel, const JalvRun::Environment& environment = {}) {
        std::unique_ptr<JalvRun> jalv;
        for (int attempt = 0; attempt < 3; ++attempt) {
            jalv = std::make_unique<JalvRun>(suiteDir, number * 10 + attempt, environment);
            topLevel = 0;
            panel = waitForPanel(*jalv);
            if (panel || jalv->output().find("Failed to connect to audio system") == std::string::npos) break;
        }
        return jalv;
    }

    Window waitForPanel(JalvRun& jalv) {
        Window panel = 0;
        waitUntil(
            [&] {
                XSync(display, False);
                const std::string given = jalv.optionsGiven();
                if (const Window top = given.empty() ? 0 : topLevelOf(jalv.pid)) {
                    topLevel = top;
                    panel = panelBelow(top, panelSizeFor(given));
                }
                return panel != 0 || !jalv.running();
            },
            15000);
        return panel;
    }

    std::vector<unsigned char> pixelsOf(Window window) {
        XImage* image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image) return {};
        std::vector<unsigned char> rgb;
        rgb.reserve(kWidth * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                rgb.push_back(static_cast<unsigned char>((pixel >> 16) & 0xFF));
                rgb.push_back(static_cast<unsigned char>((pixel >> 8) & 0xFF));
                rgb.push_back(static_cast<unsigned char>(pixel & 0xFF));
            }
        XDestroyImage(image);
        return rgb;
    }
    // The in-memory rendering of the panel with these port values (text
    // that reads back as the same float) and the meters of silence, the
    // dummy backend's input; the ports' defaults if none are given.
    static std::vector<unsigned char> renderedPanel(const std::map<unsigned, std::string>& values = {}) {
        const fs::path path = suiteDir / "expected.ppm";
        fs::remove(path);
        std::string command = std::string("'") + DVQ_SNAPSHOT_PATH + "' --ticks 5 --min-gain 1 --peak 0";
        for (unsigned port = kFirstParameterPort; port < kFirstParameterPort + dvq::kNumParameters; ++port) {
            char value[32];
            std::snprintf(value, sizeof value, "%.9g", static_cast<double>(defaultOfPort(port)));
            const auto given = values.find(port);
            command += " -s " + std::to_string(port - kFirstParameterPort) + "=" +
                       (given != values.end() ? given->second : std::string(value));
        }
        command += " '" + path.string() + "' 2>&1";
        const std::string output = commandOutput(command);
        std::ifstream file(path, std::ios::binary);
        std::string magic;
        int w = 0, h = 0, maximum = 0;
        file >> magic >> w >> h >> maximum;
        file.get();
        std::vector<unsigned char> rgb((std::istreambuf_iterator<char>(file)), {});
        if (magic != "P6" || w != kWidth || h != kHeight || rgb.size() != std::size_t(kWidth * kHeight * 3)) {
            ADD_FAILURE() << "no rendering from " << command << "\n" << output;
            return {};
        }
        return rgb;
    }
    static int differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        if (a.size() != b.size()) return kWidth * kHeight;
        int differing = 0;
        for (std::size_t i = 0; i < a.size(); i += 3) differing += std::memcmp(&a[i], &b[i], 3) != 0;
        return differing;
    }
    static void writePpm(const fs::path& path, const std::vector<unsigned char>& rgb) {
        std::ofstream file(path, std::ios::binary);
        file << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        file.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }

    // The panel draws its frames on the host's idle calls: the window shows
    // the picture within 5 s, or the test fails and keeps what it showed.
    void expectPanelShows(Window panel, const std::vector<unsigned char>& expected, const char* name) {
        ASSERT_EQ(expected.size(), std::size_t(kWidth * kHeight * 3));
        std::vector<unsigned char> seen;
        waitUntil([&] {
            seen = pixelsOf(panel);
            return differingPixels(seen, expected) == 0;
        });
        const int differing = differingPixels(seen, expected);
        if (differing == 0) return;
        const fs::path kept = fs::current_path() / (std::string("jalv-ui-") + name + ".ppm");
        writePpm(kept, seen);
        ADD_FAILURE() << differing << " pixels differ from the in-memory rendering; the window's are in " << kept;
    }

    // The pointer at a point of the panel, in screen coordinates.
    void pointerTo(Window panel, int x, int y) {
        int screenX = 0, screenY = 0;
        Window child = 0;
        XTranslateCoordinates(display, panel, DefaultRootWindow(display), x, y, &screenX, &screenY, &child);
        XTestFakeMotionEvent(display, -1, screenX, screenY, 0);
        XSync(display, False);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display, 1, down ? True : False, 0);
        XSync(display, False);
    }
    // A vertical drag in steps of 4 pixels, as a hand moves; up is negative.
    // The knob follows the mouse on the panel's ticks, so the button stays
    // down until the value shows the whole way, or for at most 5 s.
    template <typename Condition>
    bool drag(Window panel, int x, int y, int by, Condition reached) {
        pointerTo(panel, x, y);
        button(true);
        waitMs(50);
        const int steps = std::abs(by) / 4;
        for (int step = 1; step <= steps; ++step) {
            pointerTo(panel, x, y + by * step / steps);
            waitMs(10);
        }
        const bool done = waitUntil(reached);
        button(false);
        return done;
    }
    void click(Window panel, int x, int y) {
        pointerTo(panel, x, y);
        button(true);
        waitMs(30);
        button(false);
    }

    // Closes jalv as its user would: a signal, or the window manager's close.
    enum class Quit { Terminate, Interrupt, CloseWindow };
    void quit(JalvRun& jalv, Quit how) {
        if (how == Quit::CloseWindow && topLevel) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = topLevel;
            event.xclient.message_type = wmProtocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(wmDelete);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, topLevel, False, NoEventMask, &event);
            XSync(display, False);
        } else {
            kill(jalv.pid, how == Quit::Interrupt ? SIGINT : SIGTERM);
        }
    }
    void expectCleanExit(JalvRun& jalv, const char* how) {
        const int status = jalv.waitForExit();
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "jalv closed by " << how << " ended with status " << status << ":\n" << jalv.output();
    }

    static fs::path suiteDir;
    Display* display = nullptr;
    Atom netWmPid = 0, wmProtocols = 0, wmDelete = 0;
    Window topLevel = 0;
};
fs::path JalvUi::suiteDir;

TEST_F(JalvUi, PanelPixelsMatchTheInMemoryRendering) {
    Window panel = 0;
    const std::unique_ptr<JalvRun> started = startJalv(0, panel);
    JalvRun& jalv = *started;
    ASSERT_NE(panel, 0u) << "no " << kWidth << " x " << kHeight << " window in jalv's window:\n" << jalv.output();
    EXPECT_NE(jackPorts().find(":in_left"), std::string::npos) << "jalv's JACK client:\n" << jackPorts();
    expectPanelShows(panel, renderedPanel(), "defaults");
    quit(jalv, Quit::Terminate);
    expectCleanExit(jalv, "SIGTERM");
}

// jalv passes the UI ui:scaleFactor where it knows the desktop's scale
// (GDK_SCALE, under X11): the panel then shows at that size in jalv's
// window. Where jalv passes none, the panel shows at 100 % and the test
// says that it could not check more.
TEST_F(JalvUi, PanelShowsAtTheScaleFactorJalvPasses) {
    Window panel = 0;
    const std::unique_ptr<JalvRun> started = startJalv(2, panel, {{"GDK_SCALE", "2"}});
    JalvRun& jalv = *started;
    const std::string given = jalv.optionsGiven();
    const std::pair<int, int> size = panelSizeFor(given);
    ASSERT_NE(panel, 0u) << "no " << size.first << " x " << size.second << " panel in jalv's window for what it gave "
                         << "the UI (" << given << "):\n" << jalv.output();
    quit(jalv, Quit::Terminate);
    expectCleanExit(jalv, "SIGTERM");
    if (given.rfind("scaleFactor ", 0) != 0)
        GTEST_SKIP() << "jalv.gtk3 gives its UI no ui:scaleFactor under GDK_SCALE=2 ("
                     << given.substr(0, given.size() - 1)
                     << "; Debian 12's 1.6.6 has no support for it): the panel showed at 100 %";
}

TEST_F(JalvUi, DragsAndClicksReachTheControlPorts) {
    Window panel = 0;
    const std::unique_ptr<JalvRun> started = startJalv(1, panel);
    JalvRun& jalv = *started;
    ASSERT_NE(panel, 0u) << jalv.output();
    const std::vector<unsigned char> defaults = renderedPanel();
    waitUntil([&] { return differingPixels(pixelsOf(panel), defaults) == 0; });  // the first frames are up
    // jalv's window opens at the screen's corner; a drag upwards needs room
    // above the knobs, and the pointer stops at the screen's edge.
    XMoveWindow(display, topLevel, 200, 200);
    ASSERT_TRUE(waitUntil([&] {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, panel, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return x >= 200 && y >= 200;
    })) << "jalv's window moved";

    // 400 pixels cover a knob's whole range; up is larger.
    for (const Knob& knob : kKnobs) {
        SCOPED_TRACE(knob.name);
        auto lastIs = [&](float target, std::size_t after) {
            return [&jalv, &knob, target, after] {
                const std::vector<float> values = jalv.valuesWrittenTo(knob.port);
                return values.size() > after && std::fabs(values.back() - target) < 1e-4f;
            };
        };
        ASSERT_TRUE(drag(panel, knob.x, knob.y, -100, lastIs(0.25f, 0)))
            << "dragging up by 100 pixels raised it to 0.25: " << jalv.written(knob.port);
        const std::vector<float> up = jalv.valuesWrittenTo(knob.port);
        EXPECT_TRUE(std::is_sorted(up.begin(), up.end())) << "dragging up only ever raises the value";
        EXPECT_GT(up.front(), defaultOfPort(knob.port));

        ASSERT_TRUE(drag(panel, knob.x, knob.y, 40, lastIs(0.15f, up.size())))
            << "dragging down by 40 pixels lowered it to 0.15: " << jalv.written(knob.port);
        const std::vector<float> all = jalv.valuesWrittenTo(knob.port);
        EXPECT_TRUE(std::is_sorted(all.begin() + static_cast<long>(up.size()), all.end(), std::greater<float>()))
            << "dragging down only ever lowers it: " << jalv.written(knob.port);
    }

    for (const Switch& flip : kSwitches) {
        SCOPED_TRACE(flip.name);
        const float from = defaultOfPort(flip.port), to = 1.0f - from;
        click(panel, flip.x, flip.y);
        EXPECT_TRUE(waitUntil([&] {
            const std::vector<float> values = jalv.valuesWrittenTo(flip.port);
            return !values.empty() && values.back() == to;
        })) << "a click turned it from " << from << " to " << to << ": " << jalv.written(flip.port);
        const std::size_t once = jalv.valuesWrittenTo(flip.port).size();
        click(panel, flip.x, flip.y);
        EXPECT_TRUE(waitUntil([&] {
            const std::vector<float> values = jalv.valuesWrittenTo(flip.port);
            return values.size() > once && values.back() == from;
        })) << "a second click turned it back: " << jalv.written(flip.port);
    }

    // The panel shows what it wrote: both knobs moved, the switches back.
    std::map<unsigned, std::string> written;
    for (const auto& [port, text] : jalv.writtenLines()) written[port] = text;
    expectPanelShows(panel, renderedPanel(written), "after-edits");

    // Only the parameter ports are written, each with a float in 0..1.
    for (const auto& [port, text] : jalv.writtenLines()) {
        char* end = nullptr;
        const float value = std::strtof(text.c_str(), &end);
        EXPECT_EQ(*end, '\0') << "port " << port << " written: " << text;
        EXPECT_TRUE(port >= kFirstParameterPort && port < kFirstParameterPort + dvq::kNumParameters)
            << "port " << port << " written: " << text;
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << "port " << port << " written: " << text;
    }
    EXPECT_EQ(jalv.output().find("invalid port"), std::string::npos) << jalv.output();
    quit(jalv, Quit::CloseWindow);
    expectCleanExit(jalv, "closing its window");
}

TEST_F(JalvUi, OpenAndQuitCyclesLeaveNothingBehind) {
    XSync(display, False);
    const std::size_t windowsBefore = children(DefaultRootWindow(display)).size();
    const std::string portsBefore = jackPorts();
    ASSERT_EQ(portsBefore.find(":in_left"), std::string::npos) << "a client of ours is left over:\n" << portsBefore;
    const Quit ways[] = {Quit::Terminate, Quit::Interrupt, Quit::CloseWindow};
    const char* names[] = {"SIGTERM", "SIGINT", "closing its window"};
    constexpr int kCycles = 60;
    const std::vector<unsigned char> defaults = renderedPanel();
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle) + ", closed by " + names[cycle % 3]);
        Window panel = 0;
        const std::unique_ptr<JalvRun> started = startJalv(100 + cycle, panel);
        JalvRun& jalv = *started;
        ASSERT_NE(panel, 0u) << jalv.output();
        // Closed once it is up and running, its first frames drawn: jalv
        // itself may fail when its window closes while it is still starting.
        waitUntil([&] { return !jalv.running() || differingPixels(pixelsOf(panel), defaults) == 0; });
        quit(jalv, ways[cycle % 3]);
        expectCleanExit(jalv, names[cycle % 3]);
        // The server drops a client's windows when it sees the connection go.
        EXPECT_TRUE(waitUntil([&] {
            XSync(display, False);
            return children(DefaultRootWindow(display)).size() == windowsBefore;
        })) << children(DefaultRootWindow(display)).size() << " top-level windows, " << windowsBefore << " before";
        EXPECT_TRUE(waitUntil([&] { return jackPorts() == portsBefore; })) << "JACK ports left:\n" << jackPorts();
        if (HasFailure()) break;
    }
}

}  // namespace
