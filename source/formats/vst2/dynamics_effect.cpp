#include "formats/vst2/dynamics_effect.h"

#include <cmath>
#include <cstring>

#include "formats/vst2/host_answers.h"
#include "formats/vst2/parameter_table.h"
#include "editor/dynamics_editor.h"
#include "formats/vst2/channel_answers.h"
#include "formats/vst2/vst2_editor.h"

namespace dvq {

namespace {
void copyTerminated(char* destination, const char* source) {
    std::memcpy(destination, source, std::strlen(source) + 1);
}
}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    try {
        return new DynamicsEffect(audioMaster);
    } catch (...) {
        return nullptr;  // nothing may throw into the host
    }
}

DynamicsEffect::DynamicsEffect(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParameters) {
    // The engine member already exists; the editor writes its defaults into it.
    editorAdapter = new Vst2Editor(this, *this);
    setEditor(editorAdapter);
    changeFromEditor.store(false, std::memory_order_relaxed);
    engine.mapParameters();

    for (int i = 0; i < kNumParameters; ++i) {
        std::memcpy(parameterNames[i], parameterTableName(i), kParameterNameWidth);
        parameterNames[i][kParameterNameWidth] = 0;
    }
    loadFactoryBank();
    setProgram(0);  // tells the host program 0's eight values

    setUniqueID(kUniqueId);
    setNumInputs(2);
    setNumOutputs(2);
    canMono(true);
    canProcessReplacing(true);
    setInitialDelay(0);
    suspend();
}

// A host that deletes the effect with its editor still open would otherwise
// leave a live window and timer pointing at freed memory. Then the engine
// member is released, then the programs; the base deletes the editor last.
DynamicsEffect::~DynamicsEffect() {
    if (editorAdapter) editorAdapter->close();
}

DynamicsEditor* DynamicsEffect::editorPanel() { return editorAdapter ? &editorAdapter->panel() : nullptr; }

void DynamicsEffect::loadFactoryBank() {
    for (int p = 0; p < kNumPrograms; ++p) {
        curProgram = p;
        char name[kProgramNameCapacity];
        copyFactoryProgramName(p, name);
        setProgramName(name);
        for (int i = 0; i < kNumParameters; ++i) setParameter(i, FactoryPresets[p][i]);
    }
    curProgram = 0;
}

namespace {

// The host's answers to the pin questions, asked only while resuming.
class HostPins : public ConnectedPins {
public:
    explicit HostPins(AudioEffectX& effect) : effect(effect) {}
    bool isInputConnected(int pin) override { return effect.isInputConnected(pin); }
    bool isOutputConnected(int pin) override { return effect.isOutputConnected(pin); }

private:
    AudioEffectX& effect;
};

}  // namespace

void DynamicsEffect::suspend() { engine.suspend(); }

// The buffers first (a failure asks the host nothing), then the pin
// questions, with the channel values in force now.
void DynamicsEffect::resume() {
    if (!engine.hasBuffers()) engine.allocateBuffers(bufferFramesForBlockSize());
    HostPins pins(*this);
    const ChannelLayout channels =
        channelsFromPins(engine.parameter(kChanMode), engine.parameter(kChanSelect), pins);
    engine.resume(channels, bufferFramesForBlockSize());
}

// A rate outside 2 kHz to 10 MHz (or not a number) is ignored and the
// previous rate stays: above, the coefficients overflow; below about 1.76
// kHz the noise gate's opening step (0.04 x 44100 / rate) passes the whole
// 0..1 range of its state, so no rate that low is accepted.
void DynamicsEffect::setSampleRate(float rate) {
    if (!(rate >= kLowestSampleRate && rate <= 1.0e7f)) return;
    AudioEffectX::setSampleRate(rate);
    engine.setSampleRate(rate);
}

// The recorded size has headroom added, and the buffers get more again. A
// negative size is ignored, and so is one beyond 4,194,304 frames (about 95 s
// at 44.1 kHz), whose buffers could exhaust the host's memory; the previous
// buffers stay. So do they, and the recorded size, when the new buffers
// cannot be allocated: std::bad_alloc goes on to the host entry, which answers 0.
void DynamicsEffect::setBlockSize(VstInt32 frames) {
    if (frames < 0 || frames > kMaxBlockSize) return;
    const VstInt32 recordedSize = frames + kBufferHeadroom;
    engine.allocateBuffers(recordedSize + kBufferHeadroom);  // bufferFramesForBlockSize() once recorded
    AudioEffectX::setBlockSize(recordedSize);
}

// Buffer pointers that show one signal on both inputs, or one buffer for
// both outputs, narrow the configuration until the next resume.
void DynamicsEffect::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    narrowForSharedBuffers(engine.channels(), engine.parameter(kChanMode), inputs[0] == inputs[1],
                           outputs[0] == outputs[1]);
    engine.processReplacing(inputs, outputs, frames);
}

// The older entry overwrites its outputs too: the two entries are one operation.
void DynamicsEffect::process(float** inputs, float** outputs, VstInt32 frames) { processReplacing(inputs, outputs, frames); }

void DynamicsEffect::setParameter(VstInt32 index, float value) {
    // The edit lands in the program that is current when it arrives.
    applyParameter(index, value, &programs[curProgram]);
}

void DynamicsEffect::applyParameter(VstInt32 index, float value, ProgramSlot* slot) {
    if (!changeFromEditor.exchange(false, std::memory_order_relaxed))
        editorPanel()->requestRedraw(ParameterRedrawBits[index]);
    engine.storeParameter(index, value);
    if (slot) slot->values[index] = value;
    engine.mapParameters();
}

float DynamicsEffect::getParameter(VstInt32 index) { return engine.parameter(index); }

void DynamicsEffect::setParameterFromEditor(VstInt32 index, float /*value*/, VstInt32 /*origin*/) {
    changeFromEditor.store(true, std::memory_order_relaxed);
    editorPanel()->requestRedraw(ParameterRedrawBits[index]);
    setParameterAutomated(index, engine.parameter(index));
}

// The program's values go to the engine and to the host, and are never
// written back into any slot: with program changes arriving on two threads
// at once (a host's automation and its user interface), a write-back through
// the current program would put one program's values into another's slot.
// A change overtaken by a newer one stops, leaving the engine to the newer.
void DynamicsEffect::setProgram(VstInt32 program) {
    const unsigned change = programChanges.fetch_add(1, std::memory_order_relaxed) + 1;
    curProgram = program;
    const ProgramSlot& slot = programs[program];
    for (int i = 0; i < kNumParameters; ++i) {
        if (programChanges.load(std::memory_order_relaxed) != change) return;
        // The engine, the mapping and the redraw request, then the host
        // hears the value, as an editor commit reports it.
        const float value = slot.values[i];
        applyParameter(i, value, nullptr);
        callHost(audioMasterAutomate, i, 0, nullptr, value);
    }
    engine.mapParameters();
}

void DynamicsEffect::reportValue(int parameter) { setParameterFromEditor(parameter, engine.parameter(parameter), 3); }

void DynamicsEffect::displayText(int parameter, char* text) const {
    writeParameterDisplay(parameter, engine.parameter(parameter), text);
}

void DynamicsEffect::programName(char* text) const { copyTerminated(text, programs[curProgram].name); }

void DynamicsEffect::setProgramName(char* name) { programs[curProgram].rename(name); }

void DynamicsEffect::getProgramName(char* name) { copyTerminated(name, programs[curProgram].name); }

bool DynamicsEffect::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    if (index < 0 || index >= kNumPrograms) return false;
    copyTerminated(text, programs[index].name);
    return true;
}

void DynamicsEffect::getParameterLabel(VstInt32 index, char* label) {
    copyTerminated(label, parameterLabel(index));
}

void DynamicsEffect::getParameterDisplay(VstInt32 index, char* text) {
    writeParameterDisplay(index, engine.parameter(index), text);
}

void DynamicsEffect::getParameterName(VstInt32 index, char* text) { copyTerminated(text, parameterNames[index]); }

bool DynamicsEffect::getInputProperties(VstInt32 index, VstPinProperties* properties) {
    return describeInputPin(index, properties);
}

bool DynamicsEffect::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    return describeOutputPin(index, properties);
}

// The effect asks the host nothing about its capabilities.
VstInt32 DynamicsEffect::canHostDo(char* /*text*/) { return 0; }

bool DynamicsEffect::getEffectName(char* name) {
    copyTerminated(name, kEffectName);
    return true;
}

bool DynamicsEffect::getVendorString(char* text) {
    copyTerminated(text, kVendorString);
    return true;
}

bool DynamicsEffect::getProductString(char* text) {
    copyTerminated(text, kEffectName);
    return true;
}

VstInt32 DynamicsEffect::getVendorVersion() { return kVendorVersion; }

VstInt32 DynamicsEffect::canDo(char* text) { return canDoAnswer(text); }

VstInt32 DynamicsEffect::getPlugCategory() { return kPlugCategEffect; }

}  // namespace dvq
