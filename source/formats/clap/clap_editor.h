// The gui extension's panel: the editor embedded in the host's window (an
// X11 Window on Linux, an HWND on Windows), its controller on the instance.
//
// On X11 the window is host-driven: it has no thread, and its events and
// frames are handled when the host calls back through timer-support (and
// posix-fd-support, when the host watches the X connection), so every host
// call is made on the host's main thread. Win32 delivers the window's
// messages on the host's thread by itself; a host timer, where offered,
// only brings the host's own value changes to the panel sooner.
#pragma once

#include "editor/dynamics_editor.h"
#include "formats/clap/clap_abi.h"
#include "plugin/editor_controller.h"

namespace dvq {

class ClapEffect;

class ClapEditor final : public EditorController {
public:
    explicit ClapEditor(ClapEffect& effect);
    ~ClapEditor() override;

    static const char* windowApi();
    bool setParent(const clap_window& window);
    bool show();
    bool hide();
    // The host's callbacks.
    void onTimer(clap_id timer);
    void onDescriptor(int descriptor);

    void beginEdit(int parameter) override;
    void endEdit(int parameter) override;
    void setValue(int parameter, float value) override;
    void applyValues() override {}
    void reportValue(int) override {}  // setValue already handed it on
    float value(int parameter) const override;
    void displayText(int parameter, char* text) const override;
    void programName(char* text) const override;
    MeterReadings meterReadings() const override;
    void requestMeterReset() override;

private:
    bool attach();
    void detach();
    void takeValueRedraws();

    ClapEffect& effect;
    void* parent = nullptr;
    clap_id timer = CLAP_INVALID_ID;
    int watched = -1;  // the descriptor the host watches for us
    DynamicsEditor panel;
};

}  // namespace dvq
