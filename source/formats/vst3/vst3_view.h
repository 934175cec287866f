// The editor view: the panel embedded in the host's window (an X11 Window
// on Linux, an HWND on Windows). On Linux the window is host-driven: the
// host's run loop calls our timer (30 ms) and our handler for the X
// connection's descriptor, on its UI thread, so there is no thread of ours
// and every host call comes from the host's thread. It holds a reference to
// its controller for its life.
#pragma once

#include "editor/host_driven_panel.h"
#include "formats/vst3/vst3_abi.h"
#include "formats/vst3/vst3_objects.h"
#include "plugin/editor_controller.h"

namespace dvq {

class Vst3Controller;

class Vst3View final : public vst3::IPlugView,
                       public vst3::IPlugViewContentScaleSupport,
                       public vst3::Linux::ITimerHandler,
                       public vst3::Linux::IEventHandler,
                       public EditorController,
                       private HostDrivenPanel::HostCallbacks {
public:
    explicit Vst3View(Vst3Controller& controller);

    // FUnknown
    vst3::tresult VST3CALL queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 VST3CALL addRef() override { return references.add(); }
    vst3::uint32 VST3CALL release() override;
    // IPlugView
    vst3::tresult VST3CALL isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult VST3CALL attached(void* parent, vst3::FIDString type) override;
    vst3::tresult VST3CALL removed() override;
    vst3::tresult VST3CALL onWheel(float) override { return vst3::kResultFalse; }
    vst3::tresult VST3CALL onKeyDown(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
    vst3::tresult VST3CALL onKeyUp(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
    // The panel's size now: the user's choice, else the host's (its content
    // scale factor, or the window size it gave). The host's window takes the
    // panel's sizes alone, 226:300 from 100 to 300 %: a proposed rectangle is
    // snapped to the nearest (or to the user's choice), its corner kept.
    vst3::tresult VST3CALL getSize(vst3::ViewRect* size) override;
    vst3::tresult VST3CALL onSize(vst3::ViewRect* newSize) override;
    vst3::tresult VST3CALL onFocus(vst3::TBool) override { return vst3::kResultOk; }
    vst3::tresult VST3CALL setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult VST3CALL canResize() override { return vst3::kResultTrue; }
    vst3::tresult VST3CALL checkSizeConstraint(vst3::ViewRect* rect) override;
    // IPlugViewContentScaleSupport: an open panel takes the size at its next
    // tick and asks the frame for it.
    vst3::tresult VST3CALL setContentScaleFactor(ScaleFactor factor) override;
    // The host's run loop.
    void VST3CALL onTimer() override;
    void VST3CALL onFDIsSet(vst3::Linux::FileDescriptor descriptor) override;

    // EditorController
    void beginEdit(int parameter) override;
    void endEdit(int parameter) override;
    void setValue(int parameter, float value) override;
    void reportValue(int parameter) override;
    float value(int parameter) const override;
    void programName(char* text) const override;
    MeterReadings meterReadings() const override;
    void requestMeterReset() override;
    // The user's choice is the controller's, kept in its own state.
    int chosenPanelPercent() const override;
    void choosePanelPercent(int percent) override;
    bool requestPanelSize(int width, int height) override;

    // A value the host set: the panel redraws it.
    void valueChanged(int parameter);

private:
    ~Vst3View() override;
    // The host's run loop, on Linux.
    bool offersTimer() const override { return runLoop != nullptr; }
    bool startTimer(unsigned milliseconds) override;
    void stopTimer() override;
    bool watchDescriptor(int descriptor) override;
    void unwatchDescriptor(int descriptor) override;

    ReferenceCount references;
    Vst3Controller& owner;
    vst3::IPlugFrame* frame = nullptr;
    vst3::Linux::IRunLoop* runLoop = nullptr;
    HostDrivenPanel window;
};

}  // namespace dvq
