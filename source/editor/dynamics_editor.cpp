#include "editor/dynamics_editor.h"

#include "core/dynamics_effect.h"
#include "editor/panel_graphics.h"

namespace dvq {

const float DynamicsEditor::EditorDefaults[8] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};

namespace {

ERect editorRect = {0, 0, DynamicsEditor::kHeight, DynamicsEditor::kWidth};
int openEditors = 0;  // editor windows open in the process

}  // namespace

DynamicsEditor::DynamicsEditor(DynamicsEffect* effect) : AEffEditor(effect), plugin(effect) {
    effect->setEditor(this);
    DynamicsEngine& engine = plugin->dynamicsEngine();
    for (int i = 0; i < 8; ++i) engine.storeParameter(i, EditorDefaults[i]);
    engine.mapParameters();
}

int DynamicsEditor::openEditorCount() { return openEditors; }

bool DynamicsEditor::getRect(ERect** rect) {
    if (!rect) return false;
    *rect = &editorRect;
    return true;
}

bool DynamicsEditor::open(void* parent) {
    if (windowOpen == 1) return true;
    WindowSystem& ws = windowSystem();
    systemWindow = parent;
    redrawMask.store(kRedrawEverything, std::memory_order_relaxed);
    if (++openEditors == 1) ws.registerWindowClass();

    // Any refusal undoes what was made so far and reports the editor closed.
    auto giveUp = [&](SurfaceHandle reference) {
        if (reference) ws.releaseWindowSurface(window, reference);
        if (backDC) ws.deleteSurface(backDC);
        if (backBitmap) ws.deleteBitmap(backBitmap);
        if (window) ws.destroyWindow(window);
        backDC = nullptr;
        backBitmap = nullptr;
        window = nullptr;
        if (--openEditors == 0) {
            freeGraphics();
            ws.unregisterWindowClass();
        }
        return false;
    };

    window = ws.createChildWindow(parent, kWidth, kHeight);
    if (!window) return giveUp(nullptr);
    ws.attachEditor(window, this);
    SurfaceHandle reference = ws.windowSurface(window);
    if (!reference) return giveUp(nullptr);
    if (openEditors == 1) loadGraphics(window);
    backDC = ws.createMemorySurface(reference);
    backBitmap = ws.createBitmap(reference, kWidth, kHeight);
    if (!backDC || !backBitmap) return giveUp(reference);
    ws.selectBitmap(backDC, backBitmap);
    timerId = ws.setTimer(window, kTimerId, kTimerMilliseconds);
    if (timerId == 0) return giveUp(reference);
    ws.releaseWindowSurface(window, reference);
    windowOpen = 1;
    return true;
}

void DynamicsEditor::close() {
    if (windowOpen != 1) return;
    WindowSystem& ws = windowSystem();
    windowOpen = 0;
    ws.killTimer(window, timerId);
    ws.destroyWindow(window);
    ws.deleteSurface(backDC);
    ws.deleteBitmap(backBitmap);
    window = nullptr;
    backDC = nullptr;
    backBitmap = nullptr;
    if (mode == kDragging) mode = kIdle;  // no button is held in the next window
    if (--openEditors == 0) {
        freeGraphics();
        ws.unregisterWindowClass();
    }
}

bool DynamicsEditor::handleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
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
        default:
            return false;
    }
}

void DynamicsEditor::onTimer() {
    if (windowOpen != 1) return;
    dragStep();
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
