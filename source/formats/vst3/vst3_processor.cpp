#include "formats/vst3/vst3_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/vst3/vst3_guard.h"
#include "formats/vst3/vst3_identity.h"
#include "formats/vst3/vst3_parameters.h"
#include "formats/vst3/vst3_strings.h"
#include "plugin/channel_choice.h"
#include "plugin/parameters.h"
#include "plugin/saved_state.h"

namespace dvq {

using namespace vst3;

namespace {

// The longest piece a block is processed in; longer blocks go piece by
// piece, which gives the same bits.
constexpr int kMaxPieceFrames = 8192;
// Parameter queues followed through one block; others are ignored.
constexpr int kMaxQueues = 32;

}  // namespace

Vst3Processor::Vst3Processor() {
    for (int i = 0; i < kNumParameters; ++i) {
        engine.storeParameter(i, parameterInfo(i).defaultValue);
        pendingValues[i].store(parameterInfo(i).defaultValue, std::memory_order_relaxed);
    }
    engine.mapParameters();
    for (int p = 0; p < kNumPrograms; ++p) copyFactoryProgramName(p, names[p]);
}

tresult VST3CALL Vst3Processor::queryInterface(const TUID iid, void** object) {
    return answerInterface(this, iid, object,
                           {{FUnknown::iid, static_cast<IComponent*>(this)},
                            {IPluginBase::iid, static_cast<IComponent*>(this)},
                            {IComponent::iid, static_cast<IComponent*>(this)},
                            {IAudioProcessor::iid, static_cast<IAudioProcessor*>(this)},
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
    if (active || inputCount != 1 || outputCount != 1 || !inputs || !outputs || inputs[0] != outputs[0])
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

tresult VST3CALL Vst3Processor::setupProcessing(ProcessSetup& setup) {
    if (active || setup.symbolicSampleSize != kSample32 || !(setup.sampleRate >= 2000.0 && setup.sampleRate <= 1.0e7) ||
        setup.maxSamplesPerBlock <= 0)
        return kResultFalse;
    sampleRate = setup.sampleRate;
    maxBlock = setup.maxSamplesPerBlock;
    return kResultOk;
}

// Buffers are made here, on the main thread; the channels are worked out
// at the first block after processing starts.
tresult VST3CALL Vst3Processor::setActive(TBool state) {
    return vst3Guarded<tresult>(kInternalError, [&] {
        if (!state) {
            engine.suspend();
            startPending = false;
            active = false;
            takePending();
            return kResultOk;
        }
        const int frames = std::min(maxBlock, kMaxPieceFrames);
        if (!channelBuffers.allocate(frames)) return kOutOfMemory;
        engine.setSampleRate(sampleRate);
        if (!engine.hasBuffers() || engine.bufferLength() != frames) engine.allocateBuffers(frames);
        if (!engine.hasBuffers() || engine.bufferLength() != frames) return kOutOfMemory;
        bufferFrames = frames;
        meters = MeterHold(sampleRate);
        active = true;
        return kResultOk;
    });
}

tresult VST3CALL Vst3Processor::setProcessing(TBool state) {
    if (state) {
        startPending = true;
    } else {
        engine.suspend();
        startPending = false;
    }
    return kResultOk;
}

// Each value is stored and mapped as a VST 2.4 setParameter does, so that a
// value gives the same bits in both formats.
void Vst3Processor::storeValue(int parameter, float value) {
    engine.storeParameter(parameter, value);
    engine.mapParameters();
}

void Vst3Processor::queueValue(int parameter, float value) {
    if (!active) {
        storeValue(parameter, value);
        return;
    }
    pendingValues[parameter].store(value, std::memory_order_relaxed);
    pendingBits.fetch_or(1u << parameter, std::memory_order_release);
}

void Vst3Processor::takePending() {
    const std::uint32_t pending = pendingBits.exchange(0, std::memory_order_acquire);
    for (int i = 0; i < kNumParameters; ++i)
        if (pending & (1u << i)) storeValue(i, pendingValues[i].load(std::memory_order_relaxed));
}

void Vst3Processor::applyChange(ParamID id, ParamValue value) {
    if (!(value >= 0.0 && value <= 1.0)) return;  // NaN and the out of range: no value at all
    if (const int parameter = vst3TableParameter(id); parameter >= 0) {
        storeValue(parameter, static_cast<float>(value));
    } else if (id == kVst3ProgramId) {
        const int chosen = vst3ProgramOf(value);
        for (int i = 0; i < kNumParameters; ++i) storeValue(i, FactoryPresets[chosen][i]);
        program.store(chosen);
    }
}

// The first block after processing starts: its changes at offset 0 are in
// force before the engine resumes, and the channels follow "Chan Mode" and
// "Chan Select" as the block leaves them, as a VST 2.4 host that sets values
// before its resume gets.
void Vst3Processor::startIfPending(ProcessData& data) {
    if (!startPending || !engine.hasBuffers()) return;
    startPending = false;
    float chanMode = engine.parameter(kChanMode), chanSelect = engine.parameter(kChanSelect);
    IParameterChanges* changes = data.inputParameterChanges;
    const int32 queues = changes ? changes->getParameterCount() : 0;
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue) continue;
        const ParamID id = queue->getParameterId();
        const int32 points = queue->getPointCount();
        int32 offset = 0;
        ParamValue value = 0.0;
        if (points > 0 && queue->getPoint(points - 1, offset, value) == kResultOk && value >= 0.0 && value <= 1.0) {
            if (id == static_cast<ParamID>(kChanMode)) chanMode = static_cast<float>(value);
            if (id == static_cast<ParamID>(kChanSelect)) chanSelect = static_cast<float>(value);
        }
        for (int32 p = 0; p < points; ++p)
            if (queue->getPoint(p, offset, value) == kResultOk && offset <= 0) applyChange(id, value);
    }
    const ChannelLayout channels =
        mono ? channelLayoutForMonoHost(chanMode, chanSelect) : channelLayoutForStereoHost(chanMode, chanSelect);
    engine.resume(channels, bufferFrames);
    meters.restart();
}

void Vst3Processor::writeMeters(ProcessData& data) {
    const MeterReadings readings = engine.meterReadings();
    engine.requestMeterReset();
    const MeterHold::Shown shown = meters.add(readings, static_cast<uint32>(data.numSamples));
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

tresult VST3CALL Vst3Processor::process(ProcessData& data) {
    return vst3Guarded<tresult>(kInternalError, [&]() -> tresult {
        if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
        takePending();
        startIfPending(data);

        struct Followed {
            IParamValueQueue* queue;
            ParamID id;
            int32 points, next;
        } followed[kMaxQueues];
        int queueCount = 0;
        IParameterChanges* changes = data.inputParameterChanges;
        const int32 queues = changes ? changes->getParameterCount() : 0;
        for (int32 q = 0; q < queues && queueCount < kMaxQueues; ++q)
            if (IParamValueQueue* queue = changes->getParameterData(q))
                followed[queueCount++] = {queue, queue->getParameterId(), queue->getPointCount(), 0};
        auto nextOffset = [](Followed& f) {
            int32 offset = 0;
            ParamValue value = 0.0;
            return f.queue->getPoint(f.next, offset, value) == kResultOk ? offset : 0;
        };
        auto applyUpTo = [&](int32 frame) {
            for (int i = 0; i < queueCount; ++i)
                for (Followed& f = followed[i]; f.next < f.points; ++f.next) {
                    int32 offset = 0;
                    ParamValue value = 0.0;
                    if (f.queue->getPoint(f.next, offset, value) != kResultOk) continue;
                    if (offset > frame) break;
                    applyChange(f.id, value);
                }
        };

        const int32 frames = data.numSamples;
        const int32 channels = mono ? 1 : 2;
        const bool outputOk = data.numOutputs >= 1 && data.outputs && data.outputs[0].numChannels >= channels &&
                              data.outputs[0].channelBuffers32;
        if (frames <= 0 || !outputOk || bufferFrames == 0) {  // a flush of values, or nowhere to write
            applyUpTo(kMaxInt32);
            return frames <= 0 || bufferFrames == 0 ? kResultOk : kInvalidArgument;
        }
        const bool inputOk = data.numInputs >= 1 && data.inputs && data.inputs[0].numChannels >= channels &&
                             data.inputs[0].channelBuffers32;
        float* const* out = data.outputs[0].channelBuffers32;
        int32 done = 0;
        for (;;) {
            applyUpTo(done);
            if (done >= frames) break;
            int32 end = std::min(frames, done + bufferFrames);
            for (int i = 0; i < queueCount; ++i)
                if (followed[i].next < followed[i].points) end = std::min(end, std::max(nextOffset(followed[i]), done + 1));
            channelBuffers.process(engine, inputOk ? data.inputs[0].channelBuffers32 : nullptr, out, mono,
                                   static_cast<std::uint32_t>(done), static_cast<int>(end - done));
            done = end;
        }
        applyUpTo(kMaxInt32);  // changes past the block's end

        // An all-zero output channel keeps the input's silence flag.
        const uint64 inputSilence = inputOk ? data.inputs[0].silenceFlags : ~uint64{0};
        uint64 silent = 0;
        for (int32 c = 0; c < channels; ++c)
            if ((inputSilence >> c & 1u) && std::all_of(out[c], out[c] + frames, [](float s) { return s == 0.0f; }))
                silent |= uint64{1} << c;
        data.outputs[0].silenceFlags = silent;
        if (engine.isRunning()) writeMeters(data);
        return kResultOk;
    });
}

tresult VST3CALL Vst3Processor::getState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    return vst3Guarded<tresult>(kInternalError, [&] {
        SavedState state{};
        for (int i = 0; i < kNumParameters; ++i) {
            const bool pending = pendingBits.load(std::memory_order_acquire) & (1u << i);
            state.values[i] = pending ? pendingValues[i].load(std::memory_order_relaxed) : engine.parameter(i);
        }
        state.program = program.load();
        std::memcpy(state.names, names, sizeof names);
        std::uint8_t bytes[kSavedStateBytes];
        encodeSavedState(state, bytes);
        return writeStream(*stream, bytes, static_cast<int32>(kSavedStateBytes)) ? kResultOk : kResultFalse;
    });
}

// One byte more than the record is asked for, so that a longer stream is
// refused as surely as a shorter one.
tresult VST3CALL Vst3Processor::setState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    return vst3Guarded<tresult>(kInternalError, [&] {
        std::uint8_t bytes[kSavedStateBytes + 1];
        const int32 size = readStream(*stream, bytes, static_cast<int32>(sizeof bytes));
        SavedState state;
        if (!decodeSavedState(bytes, static_cast<std::size_t>(size), state)) return kResultFalse;
        for (int i = 0; i < kNumParameters; ++i) queueValue(i, state.values[i]);
        program.store(state.program);
        std::memcpy(names, state.names, sizeof names);
        return kResultOk;
    });
}

}  // namespace dvq
