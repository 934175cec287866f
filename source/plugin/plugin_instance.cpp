#include "plugin/plugin_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/dynamics_engine.h"
#include "plugin/channel_choice.h"
#include "plugin/host_channels.h"
#include "plugin/meter_hold.h"
#include "plugin/program_slot.h"

namespace dvq {

// The parameter table's order is the engine's order of inputs (the
// plug-in's tests hold each pair to it).
static_assert(static_cast<int>(kNumParameters) == static_cast<int>(kEngineInputCount), "one engine input per parameter");
static_assert(kNumParameters <= 32, "one pending bit per parameter");

struct PluginInstance::Engine {
    DynamicsEngine dynamics;
    HostChannels channels;
    MeterHold meters;
    ProgramSlot programs[kNumPrograms];
    SharedInt program{0};
    int bufferFrames = 0;
    double sampleRate = 44100.0;  // the last accepted rate
    // The audio thread's next block starts processing.
    SharedInt startPending{0};
    // Main thread to audio thread: a value per parameter and a bit for each waiting one.
    SharedFloat pendingValues[kNumParameters];
    std::atomic<std::uint32_t> pendingBits{0};
    std::atomic<std::uint32_t> changedBits{0};
};

namespace {

// The rate as the engine has always taken it: the float a VST 2.4 host passes.
double engineRate(double sampleRate) { return static_cast<float>(sampleRate); }

}  // namespace

PluginInstance::PluginInstance(SteppedValues steppedValues)
    : convention(steppedValues), engine(std::make_unique<Engine>()) {
    for (int p = 0; p < kNumPrograms; ++p) {
        char name[kProgramNameCapacity];
        copyFactoryProgramName(p, name);
        engine->programs[p].rename(name);
        for (int i = 0; i < kNumParameters; ++i) engine->programs[p].values[i] = FactoryPresets[p][i];
    }
    for (int i = 0; i < kNumParameters; ++i) {
        engine->dynamics.storeParameter(i, parameterInfo(i).defaultValue);
        engine->pendingValues[i] = parameterInfo(i).defaultValue;
    }
    engine->dynamics.mapParameters();
}

PluginInstance::~PluginInstance() = default;

// ---- values

float PluginInstance::value(int parameter) const {
    if (engine->pendingBits.load(std::memory_order_acquire) & (1u << parameter))
        return engine->pendingValues[parameter];
    return engine->dynamics.parameter(parameter);
}

// Each value is stored and mapped on its own, as a VST 2.4 setParameter
// does, so that a value gives the same bits in every format.
void PluginInstance::storeValue(int parameter, float value) {
    engine->dynamics.storeParameter(parameter, conformedValue(parameter, value, convention));
    engine->dynamics.mapParameters();
    engine->changedBits.fetch_or(1u << parameter, std::memory_order_release);
}

void PluginInstance::setValue(int parameter, float value) {
    if (std::isnan(value)) return;
    if (!active) {
        storeValue(parameter, value);
        return;
    }
    engine->pendingValues[parameter] = conformedValue(parameter, value, convention);
    engine->pendingBits.fetch_or(1u << parameter, std::memory_order_release);
}

std::uint32_t PluginInstance::takeValueChanges() {
    return engine->changedBits.exchange(0, std::memory_order_acquire);
}

void PluginInstance::takePending() {
    const std::uint32_t pending = engine->pendingBits.exchange(0, std::memory_order_acquire);
    if (pending == 0) return;
    for (int i = 0; i < kNumParameters; ++i)
        if (pending & (1u << i)) storeValue(i, engine->pendingValues[i]);
}

// ---- programs

int PluginInstance::currentProgram() const { return engine->program; }

void PluginInstance::setCurrentProgram(int program) {
    if (program >= 0 && program < kNumPrograms) engine->program = program;
}

const char* PluginInstance::programName(int program) const { return engine->programs[program].name; }

void PluginInstance::renameProgram(int program, const char* name) { engine->programs[program].rename(name); }

float PluginInstance::programValue(int program, int parameter) const {
    return engine->programs[program].values[parameter];
}

void PluginInstance::storeIntoProgram(int program, int parameter, float value) {
    engine->programs[program].values[parameter] = value;
}

bool PluginInstance::loadProgram(int program) {
    if (program < 0 || program >= kNumPrograms) return false;
    for (int i = 0; i < kNumParameters; ++i) setValue(i, engine->programs[program].values[i]);
    engine->program = program;
    return true;
}

// ---- saved state

std::size_t PluginInstance::saveState(std::uint8_t (&bytes)[kSavedStateBytes]) const {
    SavedState state{};
    for (int i = 0; i < kNumParameters; ++i) state.values[i] = value(i);
    state.program = engine->program;
    for (int p = 0; p < kNumPrograms; ++p) std::memcpy(state.names[p], engine->programs[p].name, kProgramNameCapacity);
    state.panelPercent = panelPercent();
    encodeSavedState(state, bytes);
    return kSavedStateBytes;
}

bool PluginInstance::loadState(const std::uint8_t* bytes, std::size_t size) {
    SavedState state;
    if (!decodeSavedState(bytes, size, state)) return false;
    for (int i = 0; i < kNumParameters; ++i) setValue(i, state.values[i]);
    engine->program = state.program;
    for (int p = 0; p < kNumPrograms; ++p) engine->programs[p].rename(state.names[p]);
    choosePanelPercent(state.panelPercent);
    return true;
}

// ---- rates, activation, processing

bool PluginInstance::acceptsSampleRate(double sampleRate) {
    // Far outside the range first: a double beyond the float range has no float.
    if (!(sampleRate > 0.0 && sampleRate < 2.0 * kHighestSampleRate)) return false;
    const double rate = engineRate(sampleRate);
    return rate >= kLowestSampleRate && rate <= kHighestSampleRate;
}

bool PluginInstance::activate(double sampleRate, std::uint32_t maxFrames, bool monoChannels) {
    if (active || maxFrames == 0) return false;
    const int frames = static_cast<int>(std::min(maxFrames, kMaxPieceFrames));
    if (!engine->channels.allocate(frames)) return false;
    DynamicsEngine& dynamics = engine->dynamics;
    if (acceptsSampleRate(sampleRate)) engine->sampleRate = engineRate(sampleRate);
    dynamics.setSampleRate(engine->sampleRate);
    try {
        if (!dynamics.hasBuffers() || dynamics.bufferLength() != frames) dynamics.allocateBuffers(frames);
    } catch (const std::bad_alloc&) {
        return false;
    }
    engine->bufferFrames = frames;
    engine->meters = MeterHold(engine->sampleRate);
    mono = monoChannels;
    active = true;
    return true;
}

void PluginInstance::deactivate() {
    if (!active) return;
    engine->dynamics.suspend();
    engine->startPending = 0;
    active = false;
    // No audio thread from here on: what it did not take is taken now.
    takePending();
}

void PluginInstance::startProcessing() { engine->startPending = 1; }

void PluginInstance::stopProcessing() {
    engine->dynamics.suspend();
    engine->startPending = 0;
}

void PluginInstance::reset() {
    if (engine->dynamics.isRunning()) engine->startPending = 1;
    engine->dynamics.suspend();
}

bool PluginInstance::isRunning() const { return engine->dynamics.isRunning(); }

void PluginInstance::apply(const TimedChange& change) {
    if (change.target >= 0 && change.target < kNumParameters) {
        // A host that reads the engine's values as they are may set any
        // float, NaN included; under the other conventions NaN is no value.
        if (convention == SteppedValues::Truncated || !std::isnan(change.value))
            storeValue(change.target, change.value);
    } else if (change.target == TimedChange::kProgram) {
        const int program = static_cast<int>(change.value);
        if (program < 0 || program >= kNumPrograms) return;
        for (int i = 0; i < kNumParameters; ++i) storeValue(i, engine->programs[program].values[i]);
        engine->program = program;
    }
}

// The values in force at the first frame decide the channels, the block's
// changes at that frame included.
void PluginInstance::startIfPending(TimedChanges& changes) {
    DynamicsEngine& dynamics = engine->dynamics;
    if (engine->startPending == 0 || !dynamics.hasBuffers()) return;
    engine->startPending = 0;
    for (TimedChange change; changes.peek(change) && change.frame == 0; changes.take()) apply(change);
    const float chanMode = dynamics.parameter(kChanMode), chanSelect = dynamics.parameter(kChanSelect);
    const ChannelLayout channels =
        mono ? channelLayoutForMonoHost(chanMode, chanSelect) : channelLayoutForStereoHost(chanMode, chanSelect);
    dynamics.resume(channels, engine->bufferFrames);
    engine->meters.restart();
}

void PluginInstance::process(float* const* inputs, float* const* outputs, std::uint32_t frames,
                             TimedChanges& changes) {
    takePending();
    startIfPending(changes);
    const std::uint32_t piece = static_cast<std::uint32_t>(engine->bufferFrames);
    for (std::uint32_t done = 0; done < frames && piece > 0;) {
        // The values in force at this frame, then audio up to the next change.
        TimedChange change;
        for (; changes.peek(change) && change.frame <= done; changes.take()) apply(change);
        std::uint32_t end = std::min(frames, done + piece);
        if (changes.peek(change)) end = std::min(end, change.frame);
        engine->channels.process(engine->dynamics, inputs, outputs, mono, done, static_cast<int>(end - done));
        done = end;
    }
    // Changes at or past the block's end.
    for (TimedChange change; changes.peek(change); changes.take()) apply(change);
}

void PluginInstance::flush(TimedChanges& changes) {
    takePending();
    for (TimedChange change; changes.peek(change); changes.take()) apply(change);
}

HeldMeters PluginInstance::takeHeldMeters(std::uint32_t frames) {
    const MeterReadings readings = meterReadings();
    engine->dynamics.requestMeterReset();
    const MeterHold::Shown shown = engine->meters.add(readings, frames);
    return {shown.minGain, shown.outputPeak, shown.clipped};
}

// ---- the VST 2.4 lifecycle

void PluginInstance::setSampleRateNow(double sampleRate) { engine->dynamics.setSampleRate(engineRate(sampleRate)); }

// The scratch channels stand in for a channel the host leaves out.
void PluginInstance::allocateBuffers(int frames) {
    engine->dynamics.allocateBuffers(frames);
    engine->channels.allocate(frames);
}

bool PluginInstance::hasBuffers() const { return engine->dynamics.hasBuffers(); }

bool PluginInstance::followsConnectedInputs() const { return isAutoChannelMode(engine->dynamics.parameter(kChanMode)); }

void PluginInstance::resume(const ConnectedChannels& connected, int frames) {
    DynamicsEngine& dynamics = engine->dynamics;
    const float chanMode = dynamics.parameter(kChanMode);
    ChannelLayout channels = channelLayoutForStereoHost(chanMode, dynamics.parameter(kChanSelect));
    // One input alone: "Auto" analyses it and feeds both outputs from it.
    if (isAutoChannelMode(chanMode) && connected.inputs[0] != connected.inputs[1]) {
        channels.leftInput = connected.inputs[0];
        channels.rightInput = connected.inputs[1];
        channels.routing = connected.inputs[0] ? kLeftToBoth : kRightToBoth;
    }
    if (connected.outputs[0] != connected.outputs[1]) {
        channels.leftOutput = connected.outputs[0];
        channels.rightOutput = connected.outputs[1];
    }
    dynamics.resume(channels, frames);
}

void PluginInstance::suspend() { engine->dynamics.suspend(); }

// Only a configuration whose left side is active is narrowed: narrowing a
// right-only one would switch off its only channel.
void PluginInstance::processHostBlock(float** inputs, float** outputs, int frames) {
    DynamicsEngine& dynamics = engine->dynamics;
    ChannelConfiguration& configuration = dynamics.channels();
    if (inputs[0] && inputs[0] == inputs[1] && isAutoChannelMode(dynamics.parameter(kChanMode)) &&
        configuration.leftInputActive == 1) {
        configuration.rightInputActive = 0;
        configuration.channelRouting = kLeftToBoth;
    }
    if (outputs[0] && outputs[0] == outputs[1] && configuration.leftOutputActive == 1)
        configuration.rightOutputActive = 0;
    if (inputs[0] && inputs[1] && outputs[0] && outputs[1]) {
        dynamics.processReplacing(inputs, outputs, frames);
        return;
    }
    // A channel the host left out: silence in, nothing written, in pieces
    // the scratch channels hold.
    if (!dynamics.isRunning()) return;
    const int piece = engine->channels.frames();
    for (int done = 0; done < frames && piece > 0; done += piece)
        engine->channels.process(dynamics, inputs, outputs, false, static_cast<std::uint32_t>(done),
                                 std::min(piece, frames - done));
}

// ---- meters

MeterReadings PluginInstance::meterReadings() const {
    const EngineMeterReadings readings = engine->dynamics.meterReadings();
    return {readings.minGain, readings.outputPeak, readings.clipHold};
}

void PluginInstance::requestMeterReset() { engine->dynamics.requestMeterReset(); }

DynamicsEngine& PluginInstance::dynamicsEngine() { return engine->dynamics; }

}  // namespace dvq
