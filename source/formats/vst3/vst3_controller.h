// The edit controller: the parameters as the host and the panel see them,
// the program list, and the view. Everything here runs on the host's main
// (UI) thread; the sound follows through the host, which passes the
// controller's edits on to the processor.
#pragma once

#include <atomic>

#include "formats/vst3/vst3_abi.h"
#include "formats/vst3/vst3_objects.h"
#include "plugin/meter_readings.h"
#include "plugin/program_bank.h"

namespace dvq {

class Vst3View;

class Vst3Controller final : public vst3::IEditController, public vst3::IUnitInfo, public vst3::IConnectionPoint {
public:
    Vst3Controller();

    // FUnknown
    vst3::tresult VST3CALL queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 VST3CALL addRef() override { return references.add(); }
    vst3::uint32 VST3CALL release() override;
    // IPluginBase
    vst3::tresult VST3CALL initialize(vst3::FUnknown*) override { return vst3::kResultOk; }
    vst3::tresult VST3CALL terminate() override;
    // IEditController
    vst3::tresult VST3CALL setComponentState(vst3::IBStream* state) override;
    vst3::tresult VST3CALL setState(vst3::IBStream* state) override;
    vst3::tresult VST3CALL getState(vst3::IBStream* state) override;
    vst3::int32 VST3CALL getParameterCount() override;
    vst3::tresult VST3CALL getParameterInfo(vst3::int32 index, vst3::ParameterInfo& info) override;
    vst3::tresult VST3CALL getParamStringByValue(vst3::ParamID id, vst3::ParamValue value,
                                                 vst3::String128 text) override;
    vst3::tresult VST3CALL getParamValueByString(vst3::ParamID id, vst3::TChar* text,
                                                 vst3::ParamValue& value) override;
    vst3::ParamValue VST3CALL normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::ParamValue VST3CALL plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain) override;
    vst3::ParamValue VST3CALL getParamNormalized(vst3::ParamID id) override;
    vst3::tresult VST3CALL setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VST3CALL setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* VST3CALL createView(vst3::FIDString name) override;
    // IUnitInfo: the root unit with the factory programs.
    vst3::int32 VST3CALL getUnitCount() override { return 1; }
    vst3::tresult VST3CALL getUnitInfo(vst3::int32 index, vst3::UnitInfo& info) override;
    vst3::int32 VST3CALL getProgramListCount() override { return 1; }
    vst3::tresult VST3CALL getProgramListInfo(vst3::int32 index, vst3::ProgramListInfo& info) override;
    vst3::tresult VST3CALL getProgramName(vst3::ProgramListID list, vst3::int32 index, vst3::String128 name) override;
    vst3::tresult VST3CALL getProgramInfo(vst3::ProgramListID, vst3::int32, vst3::CString, vst3::String128) override {
        return vst3::kResultFalse;
    }
    vst3::tresult VST3CALL hasProgramPitchNames(vst3::ProgramListID, vst3::int32) override { return vst3::kResultFalse; }
    vst3::tresult VST3CALL getProgramPitchName(vst3::ProgramListID, vst3::int32, vst3::int16, vst3::String128) override {
        return vst3::kResultFalse;
    }
    vst3::UnitID VST3CALL getSelectedUnit() override { return vst3::kRootUnitId; }
    vst3::tresult VST3CALL selectUnit(vst3::UnitID id) override {
        return id == vst3::kRootUnitId ? vst3::kResultOk : vst3::kResultFalse;
    }
    vst3::tresult VST3CALL getUnitByBus(vst3::MediaType, vst3::BusDirection, vst3::int32, vst3::int32,
                                        vst3::UnitID& unit) override {
        unit = vst3::kRootUnitId;
        return vst3::kResultOk;
    }
    vst3::tresult VST3CALL setUnitProgramData(vst3::int32, vst3::int32, vst3::IBStream*) override {
        return vst3::kResultFalse;
    }
    // IConnectionPoint
    vst3::tresult VST3CALL connect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult VST3CALL disconnect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult VST3CALL notify(vst3::IMessage*) override { return vst3::kResultOk; }

    // What the view asks.
    // The value as the panel shows it: a switch or selector at its step.
    float value(int parameter) const;
    const char* programName() const { return names[program]; }
    MeterReadings meterReadings() const { return meters; }
    void resetMeters() { meters = MeterReadings{}; }
    // An edit of the panel's, told to the host.
    void beginEdit(int parameter);
    void performEdit(int parameter, float value);
    void endEdit(int parameter);
    void viewClosed(Vst3View* view);
    // The panel size the user chose, in per cent, or 0 to follow the host;
    // kept in the controller's own state (the processor's record carries its
    // instance's, which setComponentState leaves aside). Anything but 0, 100,
    // 150, 200 or 300 is ignored.
    int panelPercent() const { return chosenPanel.load(std::memory_order_relaxed); }
    void choosePanelPercent(int percent);

private:
    ~Vst3Controller();
    void loadProgram(int index);

    ReferenceCount references;
    float values[kNumParameters];
    int program = 0;
    char names[kNumPrograms][kProgramNameCapacity];
    MeterReadings meters;  // since the panel's last frame: the meter parameters' lowest gain, highest peak, any clip
    vst3::IComponentHandler* handler = nullptr;
    Vst3View* view = nullptr;  // the open view, not counted: it counts us
    std::atomic<int> chosenPanel{0};
};

}  // namespace dvq
