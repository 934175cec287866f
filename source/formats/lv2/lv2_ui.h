// One LV2 UI instance: the editor panel, embedded in the host's X11 window,
// talking to the plug-in only through its ports. The host writes parameter
// values and meter readings into it with port events; it writes the values
// the user sets through the host's write function.
//
// Everything here runs on the host's UI thread: the window is host-driven
// (no thread of the UI's own), its events and frames come from the host's
// idle calls, so every host call is made from the host's own thread.
//
// The panel's size is the host's scale factor, unless the user chose one
// from the panel's menu; the host hears of each new size through its resize
// feature. The UI keeps no state the host saves: the user's choice lasts as
// long as this UI instance.
#pragma once

#include <cstdint>

#include "editor/host_driven_panel.h"
#include "formats/lv2/lv2_ports.h"
#include "plugin/editor_controller.h"

namespace dvq {

class Lv2Ui final : public EditorController, private HostDrivenPanel::HostCallbacks {
public:
    // How the UI reaches its host: the write function with its controller,
    // and the optional touch feature for gestures.
    struct HostLink {
        void (*write)(void* controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                      const void* buffer) = nullptr;
        void* controller = nullptr;
        void (*touch)(void* handle, std::uint32_t port, bool grabbed) = nullptr;
        void* touchHandle = nullptr;
        // The optional resize feature: 0 when the host took the size.
        int (*resize)(void* handle, int width, int height) = nullptr;
        void* resizeHandle = nullptr;
        // The numbers the host's map gave the option the UI reads and its
        // type; 0 without a map.
        std::uint32_t scaleFactorKey = 0;
        std::uint32_t floatType = 0;
    };

    explicit Lv2Ui(const HostLink& host);
    ~Lv2Ui() override;

    // Opens the panel in the host's window, and asks the host for a window
    // of the panel's size; false when it cannot be made.
    bool open(void* parent);
    // The host's scale factor (2 for 200 %), at instantiate or later; an
    // open window takes the new size at its next tick. False, with nothing
    // changed, for a factor that is not a positive number.
    bool setScaleFactor(float factor);
    // The last factor the host gave, or 0; it stays where it is for the
    // UI's life, so that the host may be pointed at it.
    const float& scaleFactor() const { return hostFactor; }
    const HostLink& link() const { return host; }
    // The panel's X11 window, the widget the host embeds.
    void* widget() { return window.editor().nativeWindow(); }
    // A port event in the float protocol.
    void portEvent(std::uint32_t port, float value);
    // One host idle: window events, a frame when due. Non-zero when the
    // panel's window has gone (its parent destroyed with it, say).
    int idle();

    void beginEdit(int parameter) override;
    void endEdit(int parameter) override;
    void setValue(int parameter, float value) override;
    void reportValue(int parameter) override;
    float value(int parameter) const override { return values[parameter]; }
    void programName(char* text) const override;  // the host keeps the presets: none here
    MeterReadings meterReadings() const override { return meters; }
    void requestMeterReset() override;
    int chosenPanelPercent() const override { return chosenPercent; }
    void choosePanelPercent(int percent) override;
    bool requestPanelSize(int width, int height) override;

private:
    // The host's idle calls are the panel's timer; it watches no descriptor.
    bool offersTimer() const override { return true; }
    bool startTimer(unsigned) override { return true; }
    void stopTimer() override {}
    bool watchDescriptor(int) override { return false; }
    void unwatchDescriptor(int) override {}

    HostLink host;
    float values[kNumParameters];
    MeterReadings meters;  // since the panel's last reset: the ports' lowest gain, highest peak, any clip
    int chosenPercent = 0;  // the user's size, 0 to follow the host
    float hostFactor = 0.0f;
    HostDrivenPanel window;
};

}  // namespace dvq
