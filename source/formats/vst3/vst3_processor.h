// The processing component: the engine, its buses, state and the values
// the host's parameter changes bring, applied at their sample offsets.
#pragma once

#include <atomic>

#include "engine/dynamics_engine.h"
#include "formats/vst3/vst3_abi.h"
#include "formats/vst3/vst3_objects.h"
#include "plugin/host_channels.h"
#include "plugin/meter_hold.h"
#include "plugin/program_bank.h"

namespace dvq {

class Vst3Processor final : public vst3::IComponent, public vst3::IAudioProcessor, public vst3::IConnectionPoint {
public:
    Vst3Processor();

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
    // IConnectionPoint: nothing passes between the two sides but what the host carries.
    vst3::tresult VST3CALL connect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult VST3CALL disconnect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult VST3CALL notify(vst3::IMessage*) override { return vst3::kResultOk; }

private:
    ~Vst3Processor() = default;
    void storeValue(int parameter, float value);
    // A value from the host's main thread, while the audio thread may run.
    void queueValue(int parameter, float value);
    void takePending();
    void applyChange(vst3::ParamID id, vst3::ParamValue value);
    void startIfPending(vst3::ProcessData& data);
    void writeMeters(vst3::ProcessData& data);

    ReferenceCount references;
    DynamicsEngine engine;
    MeterHold meters;
    bool mono = false;
    bool active = false;
    bool startPending = false;
    double sampleRate = 44100.0;
    int maxBlock = 4096;
    int bufferFrames = 0;
    HostChannels channelBuffers;
    std::atomic<float> pendingValues[kNumParameters];
    std::atomic<std::uint32_t> pendingBits{0};
    std::atomic<int> program{0};
    char names[kNumPrograms][kProgramNameCapacity];
};

}  // namespace dvq
