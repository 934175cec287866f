// The plug-in's own editor: a 226 x 300 panel, or that panel drawn at 150,
// 200 or 300 %, composed from bitmaps in a back buffer and refreshed by its
// own 30 ms timer. This object exists for
// the whole life of its plug-in; its window comes and goes with open/close.
// It knows the plug-in only through its controller, and each format's
// adapter forwards the host's editor requests to it.
//
// The editor calls the host only on a thread the host gave it. Where window
// messages arrive on the host's thread (Win32), a commit is reported at once;
// where they arrive on a thread of the editor's own (X11), the value goes to
// the engine at once and its report to the host waits, as a pending bit, for
// the next idle() or close() on the host's thread. A host that closes or
// reopens the editor from inside one of those reports has that done when the
// editor's own call returns, never under a running handler.
#pragma once

#include <atomic>
#include <mutex>
#include <cstdint>

#include "editor/control_layout.h"
#include "editor/panel_scale.h"
#include "editor/redraw_bits.h"
#include "editor/window_system.h"
#include "plugin/editor_controller.h"

namespace dvq {

class DynamicsEditor {
public:
    static constexpr int kWidth = kPanelWidth;
    static constexpr int kHeight = kPanelHeight;
    static constexpr std::uintptr_t kTimerId = 1;
    static constexpr unsigned kTimerMilliseconds = 30;

    enum Mode : std::uint8_t { kIdle = 0, kDragging = 1, kMenu = 2, kSplash = 100 };

    // Writes nothing: the panel shows the controller's values as they are.
    explicit DynamicsEditor(EditorController& controller);
    ~DynamicsEditor();
    DynamicsEditor(const DynamicsEditor&) = delete;
    DynamicsEditor& operator=(const DynamicsEditor&) = delete;

    // Opens the panel inside the host's window; false, with nothing left
    // behind, when the window system refuses a window, surface or timer.
    // Opened again with another parent, the panel moves there.
    bool open(void* parent);
    void close();
    // Whether the host's window holds the panel.
    bool isOpen() const { return parentWindow != nullptr; }
    // Whether the panel's window is open and still there: false once it has
    // gone with its parent, destroyed under it.
    bool hasLiveWindow();
    // Delivers the pending reports to the host. Where the host drives the
    // window (see WindowSystem::driveWindowsFromHost), also handles its
    // waiting events and draws when the timer is due; otherwise drawing runs
    // from the editor's own timer and needs no idle.
    void idle();
    // Where the host drives the window: a descriptor that becomes readable
    // when events wait (call idle then), or -1.
    int eventDescriptor() const;
    // The open window as the platform names it, or null.
    void* nativeWindow() const;

    // The window procedure: true with result when handled here, false when
    // the platform's default handling applies.
    bool handleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result);

    // Any thread may request redraws; the bits are ORed in atomically.
    void requestRedraw(std::uint32_t bits) { redrawMask.fetch_or(bits, std::memory_order_relaxed); }
    std::uint32_t pendingRedraws() const { return redrawMask.load(std::memory_order_relaxed); }
    // Takes every pending request at once, leaving none.
    std::uint32_t takeRedrawRequests() { return redrawMask.exchange(0, std::memory_order_relaxed); }

    // Parameters changed in the editor whose report to the host is pending, one bit each.
    std::uint32_t unreportedParameters() const { return unreported.load(std::memory_order_relaxed); }

    bool isWindowOpen() const { return windowOpen == 1; }
    WindowHandle windowHandle() const { return window; }
    SurfaceHandle backBuffer() const { return backDC; }
    Mode interactionMode() const { return static_cast<Mode>(mode); }

    // The panel's size: the one the user chose for the plug-in, else the
    // host's. An open window takes a new size at its next tick and then asks
    // the host for a window of that size (see EditorController).
    int panelScale() const;
    int panelWidth() const { return scaled(kWidth, panelScale()); }
    int panelHeight() const { return scaled(kHeight, panelScale()); }
    // The size the window is drawn at now.
    int shownScale() const { return scale.load(std::memory_order_relaxed); }
    // The host's factor (1.5 for 150 %), from any thread.
    void setHostScale(double factor) { hostScale.store(scaleForFactor(factor), std::memory_order_relaxed); }
    // A window size the host proposes (a drag of its edge): the panel's
    // nearest size, or the chosen one where the user chose.
    void adjustWindowSize(int& width, int& height) const;
    // The host sized its window: the nearest panel size becomes the host's.
    void setHostWindowSize(int width, int height);
    // Where the host says nothing of sizes: the desktop's density decides at
    // each open and whenever the window moves to a screen of another density.
    void followDesktopScale(bool follows) { followsDesktop = follows; }

    // Level (linear) to meter position 0..188.
    static int meterPosition(float level);
    // Editor windows open in the process.
    static int openEditorCount();

private:
    enum Deferred : int { kNothingDeferred, kCloseDeferred, kReopenDeferred };

    bool openWindow(void* parent);
    // Returns the parameter of a drag the close ended, or -1.
    int closeWindow();
    bool dispatchMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result);
    // Reports the engine's value of a parameter to the host, on the host's thread.
    void reportToHost(int parameter);
    void deliverReports();
    // A close or reopen asked for during a host call, once none is running.
    bool performDeferred();

    // Timer tick: the knob-drag step, then one frame.
    void onTimer();
    void redrawNow();
    void drawFrame(SurfaceHandle windowDC, std::uint32_t requests);
    void drawKnobs(SurfaceHandle windowDC, std::uint32_t requests);
    void drawSwitches(SurfaceHandle windowDC, std::uint32_t requests);
    void drawClipLed(SurfaceHandle windowDC, std::uint32_t requests, std::int32_t clipReading);
    void drawMeters(SurfaceHandle windowDC, std::uint32_t requests, const MeterReadings& meters);
    void drawMenu(SurfaceHandle windowDC, std::uint32_t requests);
    // A rectangle of the panel's layout, copied at the size the window is drawn at.
    void blitScaled(SurfaceHandle target, int x, int y, int width, int height, SurfaceHandle source, int sourceX,
                    int sourceY, RasterOp op);
    void copyToWindow(SurfaceHandle windowDC, int x, int y, int width, int height);
    SurfaceHandle graphic(int slot) const;
    int px(int length) const { return scaled(length, shownScale()); }
    // Draws the window at a new size, on the thread that draws.
    void applyScale(int newScale);
    void requestHostSize();

    void onMouseMove(int x, int y);
    void onLeftButtonDown(int x, int y);
    void onRightButtonDown(int x, int y);
    void onButtonUp();
    void clickSwitch(int button, int x, int y);
    bool onControl(int x, int y) const;
    void openMenu(int x, int y);
    void closeMenu();
    // The menu row under the point, or -1.
    int menuRowAt(int x, int y) const;
    void dragStep();
    void showSplash(bool shown);
    // Stores a value as the editor's and commits it to the effect.
    void commitValue(int parameter, float value);

    EditorController& plugin;
    void* parentWindow = nullptr;  // the host's window the panel is open in
    WindowHandle window = nullptr;
    std::int16_t mouseX = 0, mouseY = 0;
    // Stored after the timer starts, which on some platforms is already on
    // another thread; a tick that arrives before the store is ignored.
    std::atomic<std::uintptr_t> timerId{0};
    BitmapHandle backBitmap = nullptr;
    SurfaceHandle backDC = nullptr;
    std::atomic<std::uint32_t> redrawMask{kRedrawEverything};
    std::uint8_t mode = kIdle;
    std::int8_t dragParam = 0;
    std::int32_t dragAnchor = 0;
    std::int32_t grShown = 0, grFall = 0;
    std::int32_t outShown = 189, outFall = 0;  // one below the lowest mark: the first frame draws the marks
    std::int32_t clipHold = -1;  // the clip LED's frame, counting down to -1 (dark) on the ticks
    std::int32_t menuX = 0, menuY = 0;  // the open menu's corner, in the layout's pixels
    // The size the window is drawn at, set on the thread that draws; the
    // host's size, from any thread.
    std::atomic<int> scale{kScale100};
    std::atomic<int> hostScale{kScale100};
    bool followsDesktop = false;
    // A new size the host has still to hear of.
    std::atomic<bool> sizeUnreported{false};
    // Read by the thread that runs the window procedure where the platform has one.
    std::atomic<std::int32_t> windowOpen{0};
    // Whether commits are reported from the window procedure; set at open,
    // before any message arrives.
    bool reportsAtOnce = true;
    // Written by the window's thread, taken whole by the host's thread.
    std::atomic<std::uint32_t> unreported{0};
    // Host calls the editor is making now, and idles running; a close
    // meanwhile is deferred. The lock orders an idle's start with a close.
    std::atomic<int> hostCalls{0};
    std::mutex callsMutex;
    std::atomic<int> deferred{kNothingDeferred};
    std::atomic<void*> deferredParent{nullptr};
};

}  // namespace dvq
