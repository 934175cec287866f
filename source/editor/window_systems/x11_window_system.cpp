// The X11 backend. It speaks xcb rather than Xlib: an xcb connection keeps
// its errors to itself (Xlib's error handler is process-wide, and its default
// exits the process, so a host's parent window vanishing would take the host
// down), and it needs no process-wide thread initialisation.
//
// Each open editor gets its own connection. By default it also gets one
// event thread, for hosts that may never call the editor's idle: that thread
// owns the window, turns X events into the editor's messages, ticks the 30 ms
// timer and does all drawing. It never calls the host: its messages do not
// arrive on the host's thread, so the editor queues its reports for idle.
// The host's threads meet it only through the atomic words the engine and
// the editor share; close stops and joins the thread before anything it uses
// is destroyed, and since the thread waits on nothing of the host's, the join
// is bounded by one event or one frame.
//
// Formats whose hosts promise to drive the UI (an idle interface, timers, a
// run loop) make the backend host-driven instead: no thread at all, and the
// events and ticks are handled on the host's thread when it pumps them.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/dynamics_editor.h"
#include "editor/window_systems/memory_graphics.h"

namespace dvq {
namespace {

constexpr std::uint16_t kLeftPointerGlyph = 68;  // the cursor font's arrow

class X11WindowSystem : public InMemoryGraphics {
public:
    void registerWindowClass() override {}
    void unregisterWindowClass() override {}

    WindowHandle createChildWindow(void* parent, int width, int height) override;
    void destroyWindow(WindowHandle window) override;
    void resizeWindow(WindowHandle window, int width, int height) override;
    double desktopScale(void*) override;
    void attachEditor(WindowHandle window, DynamicsEditor* editor) override { asWindow(window)->editor = editor; }
    bool messagesArriveOnHostThread() const override { return hostDriven; }
    void driveWindowsFromHost(bool driven) override { hostDriven = driven; }
    void pumpEvents(WindowHandle window) override;
    int eventDescriptor(WindowHandle window) const override {
        return xcb_get_file_descriptor(asWindow(window)->connection);
    }
    void* nativeWindow(WindowHandle window) const override {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(asWindow(window)->id));
    }

    SurfaceHandle windowSurface(WindowHandle window) override { return &asWindow(window)->surface; }
    void releaseWindowSurface(WindowHandle, SurfaceHandle) override {}

    std::uintptr_t setTimer(WindowHandle window, std::uintptr_t id, unsigned milliseconds) override;
    void killTimer(WindowHandle window, std::uintptr_t id) override;

    void showArrowCursor() override {}  // the window's own cursor is the arrow
    bool windowExists(WindowHandle window) const override { return asWindow(window)->exists; }

    // At process exit or the module's unload, with editors still open: every
    // event thread stops (each waits on nothing of the host's, so the join is
    // bounded by one event or one frame), and the windows are left as they
    // are, since a host may still hold editors that name them.
    void stopEveryThread();
    bool hasWindows();
    void captureMouse(WindowHandle window) override;
    void releaseMouse() override;

protected:
    void windowChanged(WindowHandle window, int x, int y, int width, int height) override;

private:
    struct Window : WindowPixels {
        Window(int width, int height) : WindowPixels(this, width, height) {}
        xcb_connection_t* connection = nullptr;
        xcb_window_t id = 0;
        xcb_gcontext_t gc = 0;
        xcb_font_t cursorFont = 0;
        xcb_cursor_t cursor = 0;
        std::uint8_t depth = 24;
        std::size_t maxRequestBytes = 0;
        DynamicsEditor* editor = nullptr;
        std::uintptr_t timerId = 0;
        std::chrono::milliseconds period{30};
        std::chrono::steady_clock::time_point nextTick;  // host-driven windows: the timer's next tick
        bool ticking = false;
        std::thread thread;
        std::atomic<bool> stop{false};
        std::atomic<bool> exists{true};  // false once the server destroyed it with its parent
        int wake = -1;                   // an eventfd that interrupts the thread's wait
        std::vector<std::uint32_t> staging;
    };

    static Window* asWindow(WindowHandle window) { return static_cast<Window*>(window); }
    void eventLoop(Window* window);
    void deliver(Window* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    void handleEvent(Window* window, const xcb_generic_event_t* event);
    // Handles every waiting event, then the tick if it is due; returns the next tick.
    std::chrono::steady_clock::time_point handleWaiting(Window* window);

    bool hostDriven = false;

    std::mutex windowsMutex;  // editors of different effects open and close on different threads
    std::vector<std::unique_ptr<Window>> windows;
    static thread_local Window* dispatching;  // the window whose message the event thread is handling
};

thread_local X11WindowSystem::Window* X11WindowSystem::dispatching = nullptr;

// The pixel layout our pictures go out in: 32-bit words 0x00RRGGBB, least
// significant byte first, on a 24-bit TrueColor visual.
bool screenTakesOurPixels(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool format = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth) format = it.data->bits_per_pixel == 32;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen->root_visual)
                return format && visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                       visuals.data->red_mask == 0xFF0000 && visuals.data->green_mask == 0xFF00 &&
                       visuals.data->blue_mask == 0xFF;
    return false;
}

WindowHandle X11WindowSystem::createChildWindow(void* parent, int width, int height) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);  // no DISPLAY: an error connection
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    if (!screen || !screenTakesOurPixels(setup, screen)) {
        xcb_disconnect(connection);
        return nullptr;
    }

    auto window = std::make_unique<Window>(width, height);
    window->connection = connection;
    window->depth = screen->root_depth;
    window->cursorFont = xcb_generate_id(connection);
    xcb_open_font(connection, window->cursorFont, 6, "cursor");
    window->cursor = xcb_generate_id(connection);
    xcb_create_glyph_cursor(connection, window->cursor, window->cursorFont, window->cursorFont, kLeftPointerGlyph,
                            kLeftPointerGlyph + 1, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);

    window->id = xcb_generate_id(connection);
    const std::uint32_t mask =
        XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP | XCB_CW_CURSOR;
    const std::uint32_t values[] = {
        XCB_BACK_PIXMAP_NONE,  // the editor paints every pixel itself
        0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
        screen->default_colormap,
        window->cursor,
    };
    const auto parentId = static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(parent));
    if (parentId == screen->root) {  // a host's window, never the screen itself
        xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_void_cookie_t created =
        xcb_create_window_checked(connection, screen->root_depth, window->id, parentId, 0, 0, width, height, 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
    if (xcb_generic_error_t* error = xcb_request_check(connection, created)) {  // no such parent, say
        std::free(error);
        xcb_disconnect(connection);
        return nullptr;
    }
    window->gc = xcb_generate_id(connection);
    xcb_create_gc(connection, window->gc, window->id, 0, nullptr);
    xcb_map_window(connection, window->id);
    window->maxRequestBytes = std::size_t(xcb_get_maximum_request_length(connection)) * 4;
    window->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    xcb_flush(connection);
    std::lock_guard<std::mutex> lock(windowsMutex);
    windows.push_back(std::move(window));
    return windows.back().get();
}

void X11WindowSystem::destroyWindow(WindowHandle handle) {
    Window* window = asWindow(handle);
    killTimer(handle, window->timerId);  // the thread is gone before what it uses
    xcb_connection_t* connection = window->connection;
    if (window->exists) xcb_destroy_window(connection, window->id);
    xcb_free_gc(connection, window->gc);
    xcb_free_cursor(connection, window->cursor);
    xcb_close_font(connection, window->cursorFont);
    xcb_flush(connection);
    xcb_disconnect(connection);
    if (window->wake >= 0) close(window->wake);
    std::lock_guard<std::mutex> lock(windowsMutex);
    windows.erase(std::remove_if(windows.begin(), windows.end(), [&](const auto& w) { return w.get() == window; }),
                  windows.end());
}

void X11WindowSystem::resizeWindow(WindowHandle handle, int width, int height) {
    Window* window = asWindow(handle);
    resizeScreen(*window, width, height);
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(window->connection, window->id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(window->connection);
}

// As the desktop's toolkits read it: GDK_SCALE where the user set it, else
// the Xft.dpi resource the desktop publishes on the root window.
double X11WindowSystem::desktopScale(void*) {
    if (const char* gdk = std::getenv("GDK_SCALE")) {
        const int factor = std::atoi(gdk);
        if (factor >= 1) return factor;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    double factor = 1.0;
    if (!xcb_connection_has_error(connection)) {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
        if (screens.data) {
            const xcb_get_property_cookie_t cookie = xcb_get_property(
                connection, 0, screens.data->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20);
            if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
                const char* text = static_cast<const char*>(xcb_get_property_value(reply));
                const std::string resources(text, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
                std::free(reply);
                // The line of its own: an application's ("XTerm*Xft.dpi:")
                // may come first.
                const char kName[] = "Xft.dpi:";
                for (std::size_t at = resources.find(kName); at != std::string::npos;
                     at = resources.find(kName, at + 1)) {
                    if (at != 0 && resources[at - 1] != '\n') continue;
                    const double dpi = std::strtod(resources.c_str() + at + sizeof kName - 1, nullptr);
                    if (dpi > 0) factor = dpi / 96.0;
                    break;
                }
            }
        }
    }
    xcb_disconnect(connection);
    return factor;
}

std::uintptr_t X11WindowSystem::setTimer(WindowHandle handle, std::uintptr_t id, unsigned milliseconds) {
    Window* window = asWindow(handle);
    if (window->thread.joinable() || window->wake < 0) return 0;
    window->timerId = id;
    window->period = std::chrono::milliseconds(milliseconds);
    window->nextTick = std::chrono::steady_clock::now() + window->period;
    if (hostDriven) {
        window->ticking = true;
        return id;
    }
    window->stop = false;
    // Made before the first thread starts, so destroyed before every static
    // object made until then, whatever the thread may use.
    struct ThreadsStoppedAtExit {
        X11WindowSystem& backend;
        ~ThreadsStoppedAtExit() { backend.stopEveryThread(); }
    };
    static ThreadsStoppedAtExit stopper{*this};
    try {
        window->thread = std::thread(&X11WindowSystem::eventLoop, this, window);
    } catch (...) {
        return 0;  // no thread, no timer: the editor stays closed
    }
    return id;
}

void X11WindowSystem::killTimer(WindowHandle handle, std::uintptr_t) {
    Window* window = asWindow(handle);
    window->ticking = false;
    if (!window->thread.joinable()) return;
    window->stop = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(window->wake, &one, sizeof(one));
    window->thread.join();
}

void X11WindowSystem::captureMouse(WindowHandle handle) {
    Window* window = asWindow(handle);
    const xcb_grab_pointer_cookie_t grab = xcb_grab_pointer(
        window->connection, 0, window->id,
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    xcb_discard_reply(window->connection, grab.sequence);
}

void X11WindowSystem::releaseMouse() {
    if (dispatching) xcb_ungrab_pointer(dispatching->connection, XCB_CURRENT_TIME);
}

// Sends the changed rectangle of the window's pixels, in pieces that fit one request.
void X11WindowSystem::windowChanged(WindowHandle handle, int x, int y, int width, int height) {
    Window* window = asWindow(handle);
    const InMemoryGraphics::Pixels& screen = window->screen.pixels;
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, screen.width), bottom = std::min(y + height, screen.height);
    if (!window->exists || right <= left || bottom <= top) return;
    const int columns = right - left;
    const std::size_t rowBytes = std::size_t(columns) * 4;
    const int rowsPerRequest = std::max<int>(1, static_cast<int>((window->maxRequestBytes - 64) / rowBytes));
    window->staging.resize(std::size_t(columns) * (bottom - top));
    for (int row = top; row < bottom; ++row)
        for (int column = left; column < right; ++column) {
            const std::uint8_t* p = screen.at(column, row);
            window->staging[std::size_t(row - top) * columns + (column - left)] =
                (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        }
    for (int row = top; row < bottom; row += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, bottom - row);
        xcb_put_image(window->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window->id, window->gc, columns, rows, left, row,
                      0, window->depth, static_cast<std::uint32_t>(rowBytes * rows),
                      reinterpret_cast<const std::uint8_t*>(&window->staging[std::size_t(row - top) * columns]));
    }
}

void X11WindowSystem::deliver(Window* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!window->editor) return;
    dispatching = window;
    std::intptr_t result = 0;
    window->editor->handleMessage(message, wParam, lParam, result);
    dispatching = nullptr;
}

void X11WindowSystem::handleEvent(Window* window, const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
        case XCB_EXPOSE:
            if (reinterpret_cast<const xcb_expose_event_t*>(event)->count == 0) deliver(window, kMessagePaint, 0, 0);
            break;
        case XCB_BUTTON_PRESS: {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            const std::intptr_t at = packMousePosition(press->event_x, press->event_y);
            if (press->detail == 1) deliver(window, kMessageLeftButtonDown, 0, at);
            if (press->detail == 3) deliver(window, kMessageRightButtonDown, 0, at);
            break;
        }
        case XCB_BUTTON_RELEASE: {
            const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(event);
            const std::intptr_t at = packMousePosition(release->event_x, release->event_y);
            if (release->detail == 1) deliver(window, kMessageLeftButtonUp, 0, at);
            if (release->detail == 3) deliver(window, kMessageRightButtonUp, 0, at);
            break;
        }
        case XCB_MOTION_NOTIFY: {
            const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
            deliver(window, kMessageMouseMove, 0, packMousePosition(motion->event_x, motion->event_y));
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window->id) window->exists = false;
            break;
        default:
            break;  // errors included: they concern this connection alone
    }
}

std::chrono::steady_clock::time_point X11WindowSystem::handleWaiting(Window* window) {
    using Clock = std::chrono::steady_clock;
    xcb_connection_t* connection = window->connection;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        handleEvent(window, event);
        std::free(event);
    }
    const Clock::time_point now = Clock::now();
    if (now >= window->nextTick) {
        deliver(window, kMessageTimer, window->timerId, 0);
        window->nextTick += window->period;
        if (window->nextTick < now) window->nextTick = now + window->period;  // after a stall, do not catch up
    }
    xcb_flush(connection);
    return window->nextTick;
}

// The host's call. The editor makes sure no close destroys the window while
// this runs: a close asked for meanwhile waits until the pump has returned.
void X11WindowSystem::pumpEvents(WindowHandle handle) {
    Window* window = asWindow(handle);
    if (!hostDriven || !window->ticking || xcb_connection_has_error(window->connection)) return;
    handleWaiting(window);
}

void X11WindowSystem::eventLoop(Window* window) {
    using Clock = std::chrono::steady_clock;
    xcb_connection_t* connection = window->connection;
    pollfd waits[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {window->wake, POLLIN, 0}};
    while (!window->stop && !xcb_connection_has_error(connection)) {
        const Clock::time_point nextTick = handleWaiting(window);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
        poll(waits, 2, static_cast<int>(std::max<long long>(wait, 0)) + 1);
    }
}

void X11WindowSystem::stopEveryThread() {
    std::lock_guard<std::mutex> lock(windowsMutex);
    for (const std::unique_ptr<Window>& window : windows) killTimer(window.get(), window->timerId);
}

bool X11WindowSystem::hasWindows() {
    std::lock_guard<std::mutex> lock(windowsMutex);
    return !windows.empty();
}

// Kept where a host exits (or unloads the module) with an editor open: a host
// may still hold editors that name its windows. Their threads are stopped
// then, before the code they run goes away. With no window left it goes.
struct BackendReleasedAtExit {
    X11WindowSystem* backend;
    ~BackendReleasedAtExit() {
        if (!backend->hasWindows()) delete backend;
    }
};

X11WindowSystem& backend() {
    static X11WindowSystem* const instance = new X11WindowSystem;
    static BackendReleasedAtExit releaser{instance};
    return *instance;
}

}  // namespace

WindowSystem& platformWindowSystem() { return backend(); }

}  // namespace dvq
