#include "formats/vst3/vst3_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "editor/redraw_bits.h"
#include "editor/window_system.h"
#include "formats/vst3/vst3_controller.h"
#include "plugin/entry_guard.h"
#include "plugin/parameters.h"

namespace dvq {

using namespace vst3;

namespace {

#if defined(_WIN32)
constexpr FIDString kOurPlatformType = kPlatformTypeHWND;
#else
constexpr FIDString kOurPlatformType = kPlatformTypeX11EmbedWindowID;
#endif

// A rectangle's width or height as the panel measures a window: none for an
// upside-down one, and no window is wider than 65536 pixels.
int extent(int32 from, int32 to) {
    const std::int64_t length = std::int64_t{to} - from;
    return static_cast<int>(std::clamp<std::int64_t>(length, 0, 65536));
}
// The far edge of a rectangle from its corner, short of overflowing.
int32 end(int32 from, int length) {
    return static_cast<int32>(std::min<std::int64_t>(std::int64_t{from} + length, kMaxInt32));
}

}  // namespace

Vst3View::Vst3View(Vst3Controller& controller) : owner(controller), window(*this, *this) {
    owner.addRef();
}

// A host may release the view without setFrame(nullptr): the run loop and
// the frame are given back here, the loop after the window's registrations
// on it are gone.
Vst3View::~Vst3View() {
    window.detach();
    if (runLoop) runLoop->release();
    if (frame) frame->release();
    owner.viewClosed(this);
    owner.release();
}

tresult VST3CALL Vst3View::queryInterface(const TUID iid, void** object) {
    return answerInterface(this, iid, object,
                           {{FUnknown::iid, static_cast<IPlugView*>(this)},
                            {IPlugView::iid, static_cast<IPlugView*>(this)},
                            {IPlugViewContentScaleSupport::iid, static_cast<IPlugViewContentScaleSupport*>(this)},
                            {Linux::ITimerHandler::iid, static_cast<Linux::ITimerHandler*>(this)},
                            {Linux::IEventHandler::iid, static_cast<Linux::IEventHandler*>(this)}});
}

uint32 VST3CALL Vst3View::release() {
    const uint32 left = references.drop();
    if (left == 0) delete this;
    return left;
}

tresult VST3CALL Vst3View::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kOurPlatformType) == 0 ? kResultTrue : kResultFalse;
}

tresult VST3CALL Vst3View::attached(void* parent, FIDString type) {
    if (!parent || isPlatformTypeSupported(type) != kResultTrue || window.isAttached()) return kResultFalse;
    return guardedEntry<tresult>(kInternalError, [&] { return window.attach(parent) ? kResultOk : kResultFalse; });
}

bool Vst3View::startTimer(unsigned milliseconds) { return runLoop->registerTimer(this, milliseconds) == kResultOk; }
void Vst3View::stopTimer() { runLoop->unregisterTimer(this); }
bool Vst3View::watchDescriptor(int descriptor) { return runLoop->registerEventHandler(this, descriptor) == kResultOk; }
void Vst3View::unwatchDescriptor(int) { runLoop->unregisterEventHandler(this); }

tresult VST3CALL Vst3View::removed() {
    return guardedEntry<tresult>(kInternalError, [&] {
        window.detach();
        return kResultOk;
    });
}

tresult VST3CALL Vst3View::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    const DynamicsEditor& panel = window.editor();
    *size = ViewRect{0, 0, panel.panelWidth(), panel.panelHeight()};
    return kResultOk;
}

tresult VST3CALL Vst3View::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    int width = extent(rect->left, rect->right), height = extent(rect->top, rect->bottom);
    window.editor().adjustWindowSize(width, height);
    rect->right = end(rect->left, width);
    rect->bottom = end(rect->top, height);
    return kResultTrue;
}

tresult VST3CALL Vst3View::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    window.editor().setHostWindowSize(extent(newSize->left, newSize->right), extent(newSize->top, newSize->bottom));
    return kResultOk;
}

// A factor that names no size (NaN, none or a negative one, infinity) is refused.
tresult VST3CALL Vst3View::setContentScaleFactor(ScaleFactor factor) {
    if (!std::isfinite(factor) || factor <= 0.0f) return kResultFalse;
    window.editor().setHostScale(factor);
    return kResultTrue;
}

// The frame brings the host's run loop on Linux; it is asked for once, and
// held as long as the frame.
tresult VST3CALL Vst3View::setFrame(IPlugFrame* newFrame) {
    return guardedEntry<tresult>(kInternalError, [&] {
        if (window.isAttached() && newFrame != frame) window.detach();  // the old loop's registrations go with it
        if (runLoop) runLoop->release();
        runLoop = nullptr;
        if (newFrame) newFrame->addRef();
        if (frame) frame->release();
        frame = newFrame;
#if !defined(_WIN32)
        void* loop = nullptr;
        if (frame && frame->queryInterface(Linux::IRunLoop::iid, &loop) == kResultOk)
            runLoop = static_cast<Linux::IRunLoop*>(loop);
#endif
        return kResultOk;
    });
}

void VST3CALL Vst3View::onTimer() {
    guardedEntry(0, [&] {
        window.onTimer();
        return 0;
    });
}

void VST3CALL Vst3View::onFDIsSet(Linux::FileDescriptor descriptor) {
    guardedEntry(0, [&] {
        window.onDescriptor(descriptor);
        return 0;
    });
}

void Vst3View::valueChanged(int parameter) { window.editor().requestRedraw(parameterRedrawBit(parameter)); }

void Vst3View::beginEdit(int parameter) { owner.beginEdit(parameter); }
void Vst3View::endEdit(int parameter) { owner.endEdit(parameter); }

void Vst3View::setValue(int parameter, float value) {
    owner.performEdit(parameter, value);
    window.editor().requestRedraw(parameterRedrawBit(parameter));
}

void Vst3View::reportValue(int) {}  // setValue already told the host

float Vst3View::value(int parameter) const { return owner.value(parameter); }

void Vst3View::programName(char* text) const { std::memcpy(text, owner.programName(), kProgramNameCapacity); }

MeterReadings Vst3View::meterReadings() const { return owner.meterReadings(); }
void Vst3View::requestMeterReset() { owner.resetMeters(); }

int Vst3View::chosenPanelPercent() const { return owner.panelPercent(); }
void Vst3View::choosePanelPercent(int percent) { owner.choosePanelPercent(percent); }

bool Vst3View::requestPanelSize(int width, int height) {
    if (!frame) return false;
    ViewRect size{0, 0, width, height};
    return frame->resizeView(this, &size) == kResultTrue;
}

}  // namespace dvq
