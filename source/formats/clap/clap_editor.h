// The gui extension's panel: the editor embedded in the host's window (an
// X11 Window on Linux, an HWND on Windows), driven by the host's timer and
// descriptor callbacks, its controller on the instance.
#pragma once

#include "editor/host_driven_panel.h"
#include "formats/clap/clap_abi.h"
#include "plugin/editor_controller.h"

namespace dvq {

class ClapEffect;

class ClapEditor final : public EditorController, private HostDrivenPanel::HostCallbacks {
public:
    explicit ClapEditor(ClapEffect& effect);
    ~ClapEditor() override;

    static const char* windowApi();
    static constexpr unsigned long kLargestX11Window = 0x1FFFFFFF;
    bool setParent(const clap_window& window);
    bool show();
    bool hide();
    // The host's callbacks.
    void onTimer(clap_id timer);
    void onDescriptor(int descriptor) { window.onDescriptor(descriptor); }

    void beginEdit(int parameter) override;
    void endEdit(int parameter) override;
    void setValue(int parameter, float value) override;
    void reportValue(int) override {}  // setValue already handed it on
    float value(int parameter) const override;
    void programName(char* text) const override;
    MeterReadings meterReadings() const override;
    void requestMeterReset() override;

private:
    bool offersTimer() const override;
    bool startTimer(unsigned milliseconds) override;
    void stopTimer() override;
    bool watchDescriptor(int descriptor) override;
    void unwatchDescriptor(int descriptor) override;
    void takeValueRedraws();

    ClapEffect& effect;
    void* parent = nullptr;
    clap_id timer = CLAP_INVALID_ID;
    HostDrivenPanel window;
};

}  // namespace dvq
