// The gui extension's panel: the editor embedded in the host's window (an
// X11 Window on Linux, an HWND on Windows), driven by the host's timer and
// descriptor callbacks, its controller on the instance.
#pragma once

#include <cstdint>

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

    // The panel's size, as the gui extension answers for it: the host's
    // factor (false, with nothing changed, for one that names no size), the
    // size now (the user's choice, else the host's), the panel's nearest size
    // to a proposal, and a size the host gives its window (exactly one that
    // adjustSize answers, else refused with nothing changed). An open window
    // takes a new size at its next tick and asks the host for it.
    bool setScale(double factor);
    void size(std::uint32_t& width, std::uint32_t& height) const;
    void adjustSize(std::uint32_t& width, std::uint32_t& height) const;
    bool setSize(std::uint32_t width, std::uint32_t height);

    void beginEdit(int parameter) override;
    void endEdit(int parameter) override;
    void setValue(int parameter, float value) override;
    void reportValue(int) override {}  // setValue already handed it on
    float value(int parameter) const override;
    void programName(char* text) const override;
    MeterReadings meterReadings() const override;
    void requestMeterReset() override;
    // The user's choice is the instance's, kept in its saved state.
    int chosenPanelPercent() const override;
    void choosePanelPercent(int percent) override;
    bool requestPanelSize(int width, int height) override;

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
