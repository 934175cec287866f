// The processing component: the plug-in instance behind VST 3's buses,
// state and process calls, the host's parameter changes translated into the
// instance's timed changes.
#pragma once

#include "formats/vst3/vst3_abi.h"
#include "formats/vst3/vst3_objects.h"
#include "plugin/plugin_instance.h"

namespace dvq {

class Vst3Processor final : public vst3::IComponent,
                            public vst3::IAudioProcessor,
                            public vst3::IProcessContextRequirements,
                            public vst3::IConnectionPoint {
public:
    Vst3Processor() = default;

    // FUnknown
    vst3::tresult VST3CALL queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 VST3CALL addRef() override { return references.add(); }
    vst3::uint32 VST3CALL release() override;
    // IPluginBase
    vst3::tresult VST3CALL initialize(vst3::FUnknown*) override { return vst3::kResultOk; }
    vst3::tresult VST3CALL terminate() override { return vst3::kResultOk; }
    // IComponent
    vst3::tresult VST3CALL getControllerClassId(vst3::TUID classId) override;
    vst3::tresult VST3CALL setIoMode(vst3::IoMode) override { return vst3::kResultOk; }
    vst3::int32 VST3CALL getBusCount(vst3::MediaType type, vst3::BusDirection direction) override;
    vst3::tresult VST3CALL getBusInfo(vst3::MediaType type, vst3::BusDirection direction, vst3::int32 index,
                                      vst3::BusInfo& bus) override;
    vst3::tresult VST3CALL getRoutingInfo(vst3::RoutingInfo&, vst3::RoutingInfo&) override { return vst3::kResultFalse; }
    vst3::tresult VST3CALL activateBus(vst3::MediaType type, vst3::BusDirection direction, vst3::int32 index,
                                       vst3::TBool state) override;
    vst3::tresult VST3CALL setActive(vst3::TBool state) override;
    vst3::tresult VST3CALL setState(vst3::IBStream* state) override;
    vst3::tresult VST3CALL getState(vst3::IBStream* state) override;
    // IAudioProcessor
    vst3::tresult VST3CALL setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 inputCount,
                                              vst3::SpeakerArrangement* outputs, vst3::int32 outputCount) override;
    vst3::tresult VST3CALL getBusArrangement(vst3::BusDirection direction, vst3::int32 index,
                                             vst3::SpeakerArrangement& arrangement) override;
    vst3::tresult VST3CALL canProcessSampleSize(vst3::int32 size) override;
    vst3::uint32 VST3CALL getLatencySamples() override { return 0; }
    vst3::tresult VST3CALL setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult VST3CALL setProcessing(vst3::TBool state) override;
    vst3::tresult VST3CALL process(vst3::ProcessData& data) override;
    vst3::uint32 VST3CALL getTailSamples() override { return vst3::kNoTail; }
    // IProcessContextRequirements: the sound depends on no transport or
    // time information, so the host need fill in nothing.
    vst3::uint32 VST3CALL getProcessContextRequirements() override;
    // IConnectionPoint: nothing passes between the two sides but what the host carries.
    vst3::tresult VST3CALL connect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult VST3CALL disconnect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult VST3CALL notify(vst3::IMessage*) override { return vst3::kResultOk; }

private:
    ~Vst3Processor() = default;
    void writeMeters(vst3::ProcessData& data);
    // Outputs of a block that cannot be processed: silence in every channel given.
    static void silenceOutputs(vst3::ProcessData& data);

    ReferenceCount references;
    // VST 3 hosts read a stepped parameter by its steps.
    PluginInstance instance{SteppedValues::Vst3Steps};
    bool mono = false;
    double sampleRate = 44100.0;
    int maxBlock = 4096;
};

}  // namespace dvq
