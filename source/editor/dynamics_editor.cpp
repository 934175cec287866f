#include "editor/dynamics_editor.h"

#include <mutex>

#include "editor/panel_graphics.h"
#include "engine/meter_scale.h"

namespace dvq {

namespace {

// Guards what all editors share: the count, the window class, the graphics
// and the backend's window lists. Effects on different host threads open
// and close at once; nothing holding it calls the host or waits for a thread
// that does.
std::mutex editorsMutex;
int openEditors = 0;  // editor windows open in the process

}  // namespace

// The meters' scale is the engine's; a panel in a module without one (a UI
// of its own) holds it too.
DynamicsEditor::DynamicsEditor(EditorController& controller) : plugin(controller) { MeterScale::acquire(); }

DynamicsEditor::~DynamicsEditor() { MeterScale::release(); }

int DynamicsEditor::openEditorCount() {
    std::lock_guard<std::mutex> lock(editorsMutex);
    return openEditors;
}

bool DynamicsEditor::open(void* parent) {
    if (windowOpen == 1) {
        if (hostCalls.load() > 0) {  // the window may be under a running handler
            deferredParent = parent;
            deferred = parent == parentWindow ? kNothingDeferred : kReopenDeferred;
            return true;
        }
        if (parent == parentWindow) return true;
        // A new window in the new parent; a drag the old one held ends.
        const int endedDrag = closeWindow();
        if (endedDrag >= 0) plugin.endEdit(endedDrag);
    }
    return openWindow(parent);
}

bool DynamicsEditor::openWindow(void* parent) {
    std::lock_guard<std::mutex> lock(editorsMutex);
    WindowSystem& ws = windowSystem();
    parentWindow = parent;
    reportsAtOnce = ws.messagesArriveOnHostThread();
    redrawMask.store(kRedrawEverything, std::memory_order_relaxed);
    SurfaceHandle reference = nullptr;

    // Any refusal undoes what was made so far and reports the editor closed.
    auto giveUp = [&](SurfaceHandle reference) {
        if (reference) ws.releaseWindowSurface(window, reference);
        if (backDC) ws.deleteSurface(backDC);
        if (backBitmap) ws.deleteBitmap(backBitmap);
        if (window) ws.destroyWindow(window);
        backDC = nullptr;
        backBitmap = nullptr;
        window = nullptr;
        parentWindow = nullptr;
        if (--openEditors == 0) {
            freeGraphics();
            ws.unregisterWindowClass();
        }
        return false;
    };
    if (followsDesktop) setHostScale(ws.desktopScale(parent));
    const int shown = panelScale();
    scale.store(shown, std::memory_order_relaxed);
    sizeUnreported.store(false, std::memory_order_relaxed);

    // So does an exception (memory running out in a backend, say): nothing
    // is left behind and the host hears that the editor did not open.
    try {
        if (++openEditors == 1) ws.registerWindowClass();
        window = ws.createChildWindow(parent, scaled(kWidth, shown), scaled(kHeight, shown));
        if (!window) return giveUp(nullptr);
        ws.attachEditor(window, this);
        reference = ws.windowSurface(window);
        if (!reference) return giveUp(nullptr);
        loadGraphics(window, shown);
        backDC = ws.createMemorySurface(reference);
        backBitmap = ws.createBitmap(reference, scaled(kWidth, shown), scaled(kHeight, shown));
        if (!backDC || !backBitmap) return giveUp(reference);
        ws.selectBitmap(backDC, backBitmap);
        timerId = ws.setTimer(window, kTimerId, kTimerMilliseconds);
        if (timerId == 0) return giveUp(reference);
        ws.releaseWindowSurface(window, reference);
    } catch (...) {
        return giveUp(reference);
    }
    windowOpen = 1;
    return true;
}

// On the host's thread: the last changes reach the host before the window
// goes. A close while an idle runs (inside the editor's own call to the
// host, or on another of the host's threads) is carried out when that idle
// ends; the window is never destroyed under it.
void DynamicsEditor::close() {
    if (hostCalls.load() > 0) {
        if (windowOpen == 1) deferred = kCloseDeferred;
        return;
    }
    deliverReports();
    int endedDrag = -1;
    {
        const std::lock_guard<std::mutex> lock(callsMutex);
        if (hostCalls.load() > 0) {  // an idle began meanwhile: it closes when it ends
            if (windowOpen == 1) deferred = kCloseDeferred;
            return;
        }
        deferred = kNothingDeferred;  // whatever the host asked meanwhile, this closes
        endedDrag = closeWindow();
    }
    // Once the window's thread is gone and the lock is free: the drag the
    // window took with it ends.
    if (endedDrag >= 0) plugin.endEdit(endedDrag);
}

int DynamicsEditor::closeWindow() {
    std::lock_guard<std::mutex> lock(editorsMutex);
    if (windowOpen != 1) return -1;
    WindowSystem& ws = windowSystem();
    windowOpen = 0;
    ws.killTimer(window, timerId);
    ws.destroyWindow(window);
    ws.deleteSurface(backDC);
    ws.deleteBitmap(backBitmap);
    window = nullptr;
    backDC = nullptr;
    backBitmap = nullptr;
    parentWindow = nullptr;
    int endedDrag = -1;
    if (mode == kDragging) {  // no button is held in the next window
        endedDrag = dragParam;
        mode = kIdle;
    }
    if (mode == kMenu) mode = kIdle;
    if (--openEditors == 0) {
        freeGraphics();
        ws.unregisterWindowClass();
    }
    return endedDrag;
}

// Where the host drives the window, its events and ticks are handled here.
// While it runs, a close (asked for by a host call it makes, or on another
// of the host's threads) waits till after.
void DynamicsEditor::idle() {
    {
        const std::lock_guard<std::mutex> lock(callsMutex);  // no close is destroying the window now
        hostCalls.fetch_add(1);
    }
    if (windowOpen == 1) windowSystem().pumpEvents(window);
    deliverReports();
    hostCalls.fetch_sub(1);
    performDeferred();
}

bool DynamicsEditor::hasLiveWindow() {
    const std::lock_guard<std::mutex> lock(callsMutex);
    return windowOpen == 1 && windowSystem().windowExists(window);
}

int DynamicsEditor::eventDescriptor() const { return windowOpen == 1 ? windowSystem().eventDescriptor(window) : -1; }

void* DynamicsEditor::nativeWindow() const { return windowOpen == 1 ? windowSystem().nativeWindow(window) : nullptr; }

int DynamicsEditor::panelScale() const {
    const int chosen = scaleForPercent(plugin.chosenPanelPercent());
    return chosen >= 0 ? chosen : hostScale.load(std::memory_order_relaxed);
}

void DynamicsEditor::adjustWindowSize(int& width, int& height) const {
    const int chosen = scaleForPercent(plugin.chosenPanelPercent());
    const int nearest = chosen >= 0 ? chosen : scaleForWindow(width, height);
    width = scaled(kWidth, nearest);
    height = scaled(kHeight, nearest);
}

void DynamicsEditor::setHostWindowSize(int width, int height) {
    hostScale.store(scaleForWindow(width, height), std::memory_order_relaxed);
}

// Everything that depends on the size follows at once: the graphics of the
// new size, the back buffer, the window; the host hears of it on its thread.
// Anything refused leaves the old size, to be tried again at the next tick.
void DynamicsEditor::applyScale(int newScale) {
    WindowSystem& ws = windowSystem();
    const int width = scaled(kWidth, newScale), height = scaled(kHeight, newScale);
    try {
        loadGraphics(window, newScale);
        SurfaceHandle reference = ws.windowSurface(window);
        if (!reference) return;
        BitmapHandle resized = ws.createBitmap(reference, width, height);
        ws.releaseWindowSurface(window, reference);
        if (!resized) return;
        ws.selectBitmap(backDC, resized);
        ws.deleteBitmap(backBitmap);
        backBitmap = resized;
        ws.resizeWindow(window, width, height);
    } catch (...) {
        return;  // memory ran out: the panel stays at its size
    }
    // A drag goes on: the window grows or shrinks from its corner under a
    // hand that stays where it is, so the hand's position and the anchor keep
    // their pixels, and the movement from now on counts at the new size.
    if (mode == kMenu) mode = kIdle;
    scale.store(newScale, std::memory_order_relaxed);
    redrawMask.store(kRedrawEverything, std::memory_order_relaxed);
    if (reportsAtOnce)
        requestHostSize();
    else
        sizeUnreported.store(true, std::memory_order_release);
}

void DynamicsEditor::requestHostSize() {
    const int shown = shownScale();
    hostCalls.fetch_add(1);
    plugin.requestPanelSize(scaled(kWidth, shown), scaled(kHeight, shown));
    hostCalls.fetch_sub(1);
}

void DynamicsEditor::reportToHost(int parameter) {
    hostCalls.fetch_add(1);
    plugin.reportValue(parameter);
    hostCalls.fetch_sub(1);
}

// Each pending parameter once, with its latest value: a drag between two
// idles reaches the host as its newest position.
void DynamicsEditor::deliverReports() {
    std::uint32_t bits = unreported.exchange(0, std::memory_order_acquire);
    for (int parameter = 0; bits != 0; ++parameter, bits >>= 1)
        if (bits & 1u) reportToHost(parameter);
    if (windowOpen == 1 && sizeUnreported.exchange(false, std::memory_order_acquire)) requestHostSize();
}

bool DynamicsEditor::performDeferred() {
    if (hostCalls.load() > 0) return false;  // an outer call performs it
    switch (deferred.exchange(kNothingDeferred)) {
        case kCloseDeferred:
            close();
            return true;
        case kReopenDeferred: {
            const int endedDrag = closeWindow();
            if (endedDrag >= 0) plugin.endEdit(endedDrag);
            openWindow(deferredParent.load());
            return true;
        }
        default:
            return false;
    }
}

// Where messages arrive on the host's thread, a close the host asked for
// while the message was handled happens once the handling is over; the
// window it was for is gone, so no default handling follows.
bool DynamicsEditor::handleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                   std::intptr_t& result) {
    const bool handled = dispatchMessage(message, wParam, lParam, result);
    if (reportsAtOnce && deferred.load() != kNothingDeferred && performDeferred()) {
        result = 0;
        return true;
    }
    return handled;
}

bool DynamicsEditor::dispatchMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                     std::intptr_t& result) {
    WindowSystem& ws = windowSystem();
    switch (message) {
        case kMessagePaint: {
            // Pixels come only from the back buffer: an expose asks the next
            // tick to copy all of it, unless requests are pending anyway.
            std::uint32_t none = 0;
            redrawMask.compare_exchange_strong(none, kRedrawCopyAll, std::memory_order_relaxed);
            return false;
        }
        case kMessageEraseBackground: {
            std::uint32_t none = 0;
            if (redrawMask.compare_exchange_strong(none, kRedrawCopyAll, std::memory_order_relaxed)) {
                result = 1;
                return true;
            }
            return false;
        }
        case kMessageTimer:
            if (wParam == timerId) onTimer();
            return false;
        case kMessageMouseMove:
            onMouseMove(mouseXOf(lParam), mouseYOf(lParam));
            ws.showArrowCursor();
            return false;
        case kMessageLeftButtonDown:
            onLeftButtonDown(mouseXOf(lParam), mouseYOf(lParam));
            ws.captureMouse(window);
            return false;
        case kMessageRightButtonDown:
            onRightButtonDown(mouseXOf(lParam), mouseYOf(lParam));
            ws.captureMouse(window);
            return false;
        case kMessageLeftButtonUp:
        case kMessageRightButtonUp:
            onButtonUp();
            ws.releaseMouse();
            return false;
        case kMessageDpiChanged:
        case kMessageDpiChangedAfterParent:
            if (followsDesktop) setHostScale(ws.desktopScale(window));
            return false;
        default:
            return false;
    }
}

// A drag's movement since the last tick counts at the size it was made at,
// before the window takes a new one.
void DynamicsEditor::onTimer() {
    if (windowOpen != 1) return;
    dragStep();
    const int wanted = panelScale();
    if (wanted != shownScale()) applyScale(wanted);
    redrawNow();
}

// The requests are taken whole, so none set during the frame is lost; they
// are consumed also when no frame could be drawn.
void DynamicsEditor::redrawNow() {
    const std::uint32_t requests = takeRedrawRequests();
    if (windowOpen != 1) return;
    WindowSystem& ws = windowSystem();
    SurfaceHandle windowDC = ws.windowSurface(window);
    if (!windowDC) return;
    drawFrame(windowDC, requests);
    ws.releaseWindowSurface(window, windowDC);
}

}  // namespace dvq
