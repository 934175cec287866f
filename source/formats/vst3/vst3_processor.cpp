#include "formats/vst3/vst3_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugin/entry_guard.h"
#include "formats/vst3/vst3_identity.h"
#include "formats/vst3/vst3_parameters.h"
#include "formats/vst3/vst3_strings.h"

namespace dvq {

using namespace vst3;

namespace {

// Parameter queues followed through one block; others are ignored.
constexpr int kMaxQueues = 32;

// The host's parameter queues as the instance's timed changes: the points
// of every queue merged by offset, a queue listed earlier first at one
// offset. A point before the block counts at its first frame.
class Vst3Changes final : public TimedChanges {
public:
    explicit Vst3Changes(IParameterChanges* changes) {
        const int32 count = changes ? changes->getParameterCount() : 0;
        for (int32 q = 0; q < count && queueCount < kMaxQueues; ++q)
            if (IParamValueQueue* queue = changes->getParameterData(q))
                queues[queueCount++] = {queue, queue->getParameterId(), queue->getPointCount(), 0};
    }

    bool peek(TimedChange& change) override {
        chosen = -1;
        int32 chosenOffset = 0;
        ParamValue chosenValue = 0.0;
        for (int i = 0; i < queueCount; ++i) {
            Queue& q = queues[i];
            int32 offset = 0;
            ParamValue value = 0.0;
            while (q.next < q.points && q.queue->getPoint(q.next, offset, value) != kResultOk) ++q.next;
            if (q.next >= q.points) continue;
            offset = std::max<int32>(offset, 0);
            if (chosen < 0 || offset < chosenOffset) {
                chosen = i;
                chosenOffset = offset;
                chosenValue = value;
            }
        }
        if (chosen < 0) return false;
        change = TimedChange{};
        change.frame = static_cast<std::uint32_t>(chosenOffset);
        // NaN and the out of range are no value at all.
        if (!(chosenValue >= 0.0 && chosenValue <= 1.0)) return true;
        const ParamID id = queues[chosen].id;
        if (const int parameter = vst3TableParameter(id); parameter >= 0) {
            change.target = parameter;
            change.value = static_cast<float>(chosenValue);
        } else if (id == kVst3ProgramId) {
            change.target = TimedChange::kProgram;
            change.value = static_cast<float>(vst3ProgramOf(chosenValue));
        }
        return true;
    }
    void take() override {
        if (chosen >= 0) ++queues[chosen].next;
    }

private:
    struct Queue {
        IParamValueQueue* queue;
        ParamID id;
        int32 points, next;
    } queues[kMaxQueues];
    int queueCount = 0;
    int chosen = -1;
};

}  // namespace

tresult VST3CALL Vst3Processor::queryInterface(const TUID iid, void** object) {
    return answerInterface(this, iid, object,
                           {{FUnknown::iid, static_cast<IComponent*>(this)},
                            {IPluginBase::iid, static_cast<IComponent*>(this)},
                            {IComponent::iid, static_cast<IComponent*>(this)},
                            {IAudioProcessor::iid, static_cast<IAudioProcessor*>(this)},
                            {IProcessContextRequirements::iid, static_cast<IProcessContextRequirements*>(this)},
                            {IConnectionPoint::iid, static_cast<IConnectionPoint*>(this)}});
}

uint32 VST3CALL Vst3Processor::release() {
    const uint32 left = references.drop();
    if (left == 0) delete this;
    return left;
}

tresult VST3CALL Vst3Processor::getControllerClassId(TUID classId) {
    if (!classId) return kInvalidArgument;
    std::memcpy(classId, kVst3ControllerId.bytes, 16);
    return kResultOk;
}

int32 VST3CALL Vst3Processor::getBusCount(MediaType type, BusDirection) { return type == kAudio ? 1 : 0; }

tresult VST3CALL Vst3Processor::getBusInfo(MediaType type, BusDirection direction, int32 index, BusInfo& bus) {
    if (type != kAudio || index != 0 || (direction != kInput && direction != kOutput)) return kInvalidArgument;
    bus = BusInfo{};
    bus.mediaType = kAudio;
    bus.direction = direction;
    bus.channelCount = mono ? 1 : 2;
    toVst3String(direction == kInput ? "Input" : "Output", bus.name, 128);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult VST3CALL Vst3Processor::activateBus(MediaType type, BusDirection, int32 index, TBool) {
    return type == kAudio && index == 0 ? kResultOk : kInvalidArgument;
}

tresult VST3CALL Vst3Processor::setBusArrangements(SpeakerArrangement* inputs, int32 inputCount,
                                                  SpeakerArrangement* outputs, int32 outputCount) {
    if (instance.isActive() || inputCount != 1 || outputCount != 1 || !inputs || !outputs || inputs[0] != outputs[0])
        return kResultFalse;
    if (inputs[0] != SpeakerArr::kStereo && inputs[0] != SpeakerArr::kMono) return kResultFalse;
    mono = inputs[0] == SpeakerArr::kMono;
    return kResultTrue;
}

tresult VST3CALL Vst3Processor::getBusArrangement(BusDirection direction, int32 index,
                                                 SpeakerArrangement& arrangement) {
    if (index != 0 || (direction != kInput && direction != kOutput)) return kInvalidArgument;
    arrangement = mono ? SpeakerArr::kMono : SpeakerArr::kStereo;
    return kResultOk;
}

tresult VST3CALL Vst3Processor::canProcessSampleSize(int32 size) {
    return size == kSample32 ? kResultTrue : kResultFalse;
}

uint32 VST3CALL Vst3Processor::getProcessContextRequirements() {
    return guardedEntry<uint32>(0, [] { return uint32{0}; });
}

// Any positive finite rate is taken: one the instance cannot run at is
// ignored at activation, where the previous rate stays (see PluginInstance).
tresult VST3CALL Vst3Processor::setupProcessing(ProcessSetup& setup) {
    return guardedEntry<tresult>(kInternalError, [&] {
        if (instance.isActive() || setup.symbolicSampleSize != kSample32 || !std::isfinite(setup.sampleRate) ||
            !(setup.sampleRate > 0.0) || setup.maxSamplesPerBlock <= 0)
            return kResultFalse;
        sampleRate = setup.sampleRate;
        maxBlock = setup.maxSamplesPerBlock;
        return kResultOk;
    });
}

// Buffers are made here, on the main thread; the channels are worked out
// at the first block after processing starts.
tresult VST3CALL Vst3Processor::setActive(TBool state) {
    return guardedEntry<tresult>(kInternalError, [&] {
        if (!state) {
            instance.deactivate();
            return kResultOk;
        }
        if (instance.isActive()) return kResultOk;
        return instance.activate(sampleRate, static_cast<std::uint32_t>(maxBlock), mono) ? kResultOk : kOutOfMemory;
    });
}

tresult VST3CALL Vst3Processor::setProcessing(TBool state) {
    return guardedEntry<tresult>(kInternalError, [&] {
        if (state)
            instance.startProcessing();
        else
            instance.stopProcessing();
        return kResultOk;
    });
}

void Vst3Processor::writeMeters(ProcessData& data) {
    const HeldMeters shown = instance.takeHeldMeters(static_cast<std::uint32_t>(data.numSamples));
    IParameterChanges* out = data.outputParameterChanges;
    if (!out) return;
    const std::pair<ParamID, ParamValue> values[] = {
        {kVst3GainReductionId, std::fmin(std::fmax(shown.minGain, 0.0f), 1.0f)},
        {kVst3OutputPeakId, std::fmin(std::fmax(shown.outputPeak, 0.0f), 1.0f)},
        {kVst3ClipId, shown.clipped ? 1.0 : 0.0}};
    for (const auto& [id, value] : values) {
        int32 index = 0;
        if (IParamValueQueue* queue = out->addParameterData(id, index)) queue->addPoint(0, value, index);
    }
}

void Vst3Processor::silenceOutputs(ProcessData& data) {
    if (data.numSamples <= 0 || !data.outputs) return;
    for (int32 b = 0; b < data.numOutputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        if (!bus.channelBuffers32) continue;
        for (int32 c = 0; c < bus.numChannels; ++c)
            if (float* channel = bus.channelBuffers32[c]) std::fill_n(channel, data.numSamples, 0.0f);
        bus.silenceFlags = bus.numChannels >= 64 ? ~uint64{0} : (uint64{1} << bus.numChannels) - 1;
    }
}

// A block before activation is refused with silence in its outputs; a
// flush of values (no frames) is taken then too, as the instance allows.
// A null channel pointer inside the buffer arrays is a channel left out:
// the instance reads silence there and writes nothing.
tresult VST3CALL Vst3Processor::process(ProcessData& data) {
    return guardedEntry<tresult>(kInternalError, [&]() -> tresult {
        if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
        Vst3Changes changes(data.inputParameterChanges);
        const int32 frames = data.numSamples;
        if (!instance.isActive()) {
            if (frames <= 0) {
                instance.flush(changes);
                return kResultOk;
            }
            silenceOutputs(data);
            return kNotInitialized;
        }
        const int32 channels = mono ? 1 : 2;
        const bool outputOk = data.numOutputs >= 1 && data.outputs && data.outputs[0].numChannels >= channels &&
                              data.outputs[0].channelBuffers32;
        if (frames <= 0 || !outputOk) {  // a flush of values, or nowhere to write
            instance.flush(changes);
            return frames <= 0 ? kResultOk : kInvalidArgument;
        }
        const bool inputOk = data.numInputs >= 1 && data.inputs && data.inputs[0].numChannels >= channels &&
                             data.inputs[0].channelBuffers32;
        float* const* hostIn = inputOk ? data.inputs[0].channelBuffers32 : nullptr;
        float* const* hostOut = data.outputs[0].channelBuffers32;
        instance.process(hostIn, hostOut, static_cast<std::uint32_t>(frames), changes);

        // An all-zero output channel keeps the input's silence flag.
        const uint64 inputSilence = inputOk ? data.inputs[0].silenceFlags : ~uint64{0};
        uint64 silent = 0;
        for (int32 c = 0; c < channels; ++c)
            if (hostOut[c] && (inputSilence >> c & 1u) &&
                std::all_of(hostOut[c], hostOut[c] + frames, [](float s) { return s == 0.0f; }))
                silent |= uint64{1} << c;
        data.outputs[0].silenceFlags = silent;
        if (instance.isRunning()) writeMeters(data);
        return kResultOk;
    });
}

tresult VST3CALL Vst3Processor::getState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    return guardedEntry<tresult>(kInternalError, [&] {
        std::uint8_t bytes[kSavedStateBytes];
        const std::size_t size = instance.saveState(bytes);
        return writeStream(*stream, bytes, static_cast<int32>(size)) ? kResultOk : kResultFalse;
    });
}

// One byte more than the longest record is asked for, so that a longer
// stream is refused as surely as a shorter one.
tresult VST3CALL Vst3Processor::setState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    return guardedEntry<tresult>(kInternalError, [&] {
        std::uint8_t bytes[kSavedStateBytes + 1];
        const int32 size = readStream(*stream, bytes, static_cast<int32>(sizeof bytes));
        if (size < 0) return kResultFalse;
        return instance.loadState(bytes, static_cast<std::size_t>(size)) ? kResultOk : kResultFalse;
    });
}

}  // namespace dvq
