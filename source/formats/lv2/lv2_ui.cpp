#include "formats/lv2/lv2_ui.h"

#include <cmath>
#include <cstring>

#include "editor/redraw_bits.h"
#include "plugin/parameters.h"
#include "plugin/saved_state.h"

namespace dvq {

// Until the host's port events arrive, the panel shows the ports' defaults.
Lv2Ui::Lv2Ui(const HostLink& link) : host(link), window(*this, *this) {
    for (int i = 0; i < kNumParameters; ++i) values[i] = parameterInfo(i).defaultValue;
}

Lv2Ui::~Lv2Ui() { window.detach(); }

bool Lv2Ui::open(void* parent) {
    if (!window.attach(parent)) return false;
    const DynamicsEditor& panel = window.editor();
    requestPanelSize(scaled(DynamicsEditor::kWidth, panel.shownScale()),
                     scaled(DynamicsEditor::kHeight, panel.shownScale()));
    return true;
}

bool Lv2Ui::setScaleFactor(float factor) {
    if (!(factor > 0.0f) || !std::isfinite(factor)) return false;
    hostFactor = factor;
    window.editor().setHostScale(factor);
    return true;
}

void Lv2Ui::choosePanelPercent(int percent) {
    if (isPanelPercent(percent)) chosenPercent = percent;
}

bool Lv2Ui::requestPanelSize(int width, int height) {
    return host.resize && host.resize(host.resizeHandle, width, height) == 0;
}

void Lv2Ui::portEvent(std::uint32_t port, float value) {
    if (const int parameter = lv2PortParameter(port); parameter >= 0) {
        // An echo of the panel's own write changes nothing and draws nothing.
        if (std::memcmp(&values[parameter], &value, sizeof value) == 0) return;
        values[parameter] = value;
        window.editor().requestRedraw(parameterRedrawBit(parameter));
    } else if (port == kLv2GainReduction) {
        if (value < meters.minGain) meters.minGain = value;
    } else if (port == kLv2OutputPeak) {
        if (value > meters.outputPeak) meters.outputPeak = value;
    } else if (port == kLv2Clip) {
        if (value > 0.5f) meters.clipHold = 10;  // the LED lights, then fades on the panel's ticks
    }
}

int Lv2Ui::idle() {
    window.onTimer();
    return window.editor().hasLiveWindow() ? 0 : 1;
}

void Lv2Ui::beginEdit(int parameter) {
    if (host.touch) host.touch(host.touchHandle, lv2ParameterPort(parameter), true);
}

void Lv2Ui::endEdit(int parameter) {
    if (host.touch) host.touch(host.touchHandle, lv2ParameterPort(parameter), false);
}

void Lv2Ui::setValue(int parameter, float value) {
    values[parameter] = value;
    window.editor().requestRedraw(parameterRedrawBit(parameter));
}

void Lv2Ui::reportValue(int parameter) {
    if (host.write)
        host.write(host.controller, lv2ParameterPort(parameter), sizeof(float), 0, &values[parameter]);
}

void Lv2Ui::programName(char* text) const { text[0] = '\0'; }

void Lv2Ui::requestMeterReset() { meters = MeterReadings{}; }

}  // namespace dvq
