#include "formats/vst2/vst2_effect.h"

#include <cmath>
#include <cstring>

#include "editor/dynamics_editor.h"
#include "editor/redraw_bits.h"
#include "formats/vst2/channel_answers.h"
#include "formats/vst2/host_answers.h"
#include "formats/vst2/parameter_table.h"
#include "formats/vst2/vst2_editor.h"
#include "plugin/identity.h"

namespace dvq {

namespace {
void copyTerminated(char* destination, const char* source) {
    std::memcpy(destination, source, std::strlen(source) + 1);
}
}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    try {
        return new Vst2Effect(audioMaster);
    } catch (...) {
        return nullptr;  // nothing may throw into the host
    }
}

Vst2Effect::Vst2Effect(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParameters) {
    editorAdapter = new Vst2Editor(this, *this);
    setEditor(editorAdapter);

    for (int i = 0; i < kNumParameters; ++i) {
        std::memcpy(parameterNames[i], parameterTableName(i), kParameterNameWidth);
        parameterNames[i][kParameterNameWidth] = 0;
    }
    setProgram(0);  // tells the host program 0's values

    setUniqueID(kUniqueId);
    setNumInputs(2);
    setNumOutputs(2);
    canMono(true);
    canProcessReplacing(true);
    setInitialDelay(0);
    suspend();
}

// A host that deletes the effect with its editor still open would otherwise
// leave a live window and timer pointing at freed memory. Then the
// instance is released; the base deletes the editor last.
Vst2Effect::~Vst2Effect() { close(); }

void Vst2Effect::close() {
    if (editorAdapter) editorAdapter->close();
}

DynamicsEditor* Vst2Effect::editorPanel() { return editorAdapter ? &editorAdapter->panel() : nullptr; }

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

void Vst2Effect::suspend() { instance.suspend(); }

// The buffers first (a failure asks the host nothing), then the pin
// questions; the channel values in force now decide the rest.
void Vst2Effect::resume() {
    if (!instance.hasBuffers()) instance.allocateBuffers(bufferFramesForBlockSize());
    HostPins pins(*this);
    instance.resume(connectedChannels(pins, instance.followsConnectedInputs()), bufferFramesForBlockSize());
}

// A rate the instance does not accept (or not a number) is ignored and the
// previous rate stays.
void Vst2Effect::setSampleRate(float rate) {
    if (!PluginInstance::acceptsSampleRate(rate)) return;
    AudioEffectX::setSampleRate(rate);
    instance.setSampleRateNow(rate);
}

// The recorded size has headroom added, and the buffers get more again. A
// negative size is ignored, and so is one beyond 4,194,304 frames (about 95 s
// at 44.1 kHz), whose buffers could exhaust the host's memory; the previous
// buffers stay. So do they, and the recorded size, when the new buffers
// cannot be allocated: std::bad_alloc goes on to the host entry, which answers 0.
void Vst2Effect::setBlockSize(VstInt32 frames) {
    if (frames < 0 || frames > kMaxBlockSize) return;
    const VstInt32 recordedSize = frames + kBufferHeadroom;
    instance.allocateBuffers(recordedSize + kBufferHeadroom);  // bufferFramesForBlockSize() once recorded
    AudioEffectX::setBlockSize(recordedSize);
}

void Vst2Effect::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    instance.processHostBlock(inputs, outputs, frames);
}

// The older entry overwrites its outputs too: the two entries are one operation.
void Vst2Effect::process(float** inputs, float** outputs, VstInt32 frames) { processReplacing(inputs, outputs, frames); }

void Vst2Effect::setParameter(VstInt32 index, float value) {
    // The edit lands in the program that is current when it arrives.
    applyParameter(index, value, curProgram);
}

void Vst2Effect::applyParameter(VstInt32 index, float value, int program) {
    if (!changeFromEditor.exchange(false, std::memory_order_relaxed))
        editorPanel()->requestRedraw(parameterRedrawBit(index));
    if (program >= 0) instance.storeIntoProgram(program, index, value);
    instance.storeValue(index, value);
}

float Vst2Effect::getParameter(VstInt32 index) { return instance.value(index); }

void Vst2Effect::setParameterFromEditor(VstInt32 index, float /*value*/, VstInt32 /*origin*/) {
    changeFromEditor.store(true, std::memory_order_relaxed);
    editorPanel()->requestRedraw(parameterRedrawBit(index));
    setParameterAutomated(index, instance.value(index));
}

// The program's values go to the instance and to the host, and are never
// written back into any slot: with program changes arriving on two threads
// at once (a host's automation and its user interface), a write-back through
// the current program would put one program's values into another's slot.
// A change overtaken by a newer one stops, leaving the instance to the newer.
void Vst2Effect::setProgram(VstInt32 program) {
    const unsigned change = programChanges.fetch_add(1, std::memory_order_relaxed) + 1;
    curProgram = program;
    instance.setCurrentProgram(program);
    for (int i = 0; i < kNumParameters; ++i) {
        if (programChanges.load(std::memory_order_relaxed) != change) return;
        // The instance and the redraw request, then the host hears the
        // value, as an editor commit reports it.
        const float value = instance.programValue(program, i);
        applyParameter(i, value, -1);
        callHost(audioMasterAutomate, i, 0, nullptr, value);
    }
}

void Vst2Effect::reportValue(int parameter) { setParameterFromEditor(parameter, instance.value(parameter), 3); }

void Vst2Effect::programName(char* text) const { copyTerminated(text, instance.programName(curProgram)); }

void Vst2Effect::setProgramName(char* name) { instance.renameProgram(curProgram, name); }

void Vst2Effect::getProgramName(char* name) { copyTerminated(name, instance.programName(curProgram)); }

bool Vst2Effect::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    if (index < 0 || index >= kNumPrograms) return false;
    copyTerminated(text, instance.programName(index));
    return true;
}

void Vst2Effect::getParameterLabel(VstInt32 index, char* label) {
    copyTerminated(label, parameterLabel(index));
}

void Vst2Effect::getParameterDisplay(VstInt32 index, char* text) {
    writeParameterDisplay(index, instance.value(index), text);
}

void Vst2Effect::getParameterName(VstInt32 index, char* text) { copyTerminated(text, parameterNames[index]); }

bool Vst2Effect::getInputProperties(VstInt32 index, VstPinProperties* properties) {
    return describeInputPin(index, properties);
}

bool Vst2Effect::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    return describeOutputPin(index, properties);
}

// Asked only when the panel takes a new size, on the host's thread: a host
// that does not say it can size its window (answering no, or nothing) keeps
// the window it made, and is sent nothing it may not know.
bool Vst2Effect::requestPanelSize(int width, int height) {
    char capability[] = "sizeWindow";
    if (canHostDo(capability) != 1) return false;
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool Vst2Effect::getEffectName(char* name) {
    copyTerminated(name, kPluginName);
    return true;
}

bool Vst2Effect::getVendorString(char* text) {
    copyTerminated(text, kVendorString);
    return true;
}

bool Vst2Effect::getProductString(char* text) {
    copyTerminated(text, kPluginName);
    return true;
}

VstInt32 Vst2Effect::getVendorVersion() { return kVersionNumber; }

VstInt32 Vst2Effect::canDo(char* text) { return canDoAnswer(text); }

VstInt32 Vst2Effect::getPlugCategory() { return kPlugCategEffect; }

}  // namespace dvq
