// The effect the host talks to: eight parameters, ten programs, the identity
// answers, and the dynamics engine and editor it owns.
#pragma once

#include <atomic>

#include "engine/dynamics_engine.h"
#include "formats/vst2/audio_effect_x.h"
#include "plugin/editor_controller.h"
#include "plugin/program_bank.h"

namespace dvq {

class DynamicsEditor;
class Vst2Editor;

// Also the editor's controller: its commits take the path a host's
// automation report takes (setParameterFromEditor), on the host's thread.
class DynamicsEffect : public AudioEffectX, public EditorController {
public:
    explicit DynamicsEffect(audioMasterCallback audioMaster);
    ~DynamicsEffect() override;

    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 frames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    void process(float** inputs, float** outputs, VstInt32 frames) override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    // Commits a value the editor (or a program change) already wrote into the
    // engine's params, and reports it to the host once.
    void setParameterFromEditor(VstInt32 index, float value = 0.0f, VstInt32 origin = 3);

    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;

    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;

    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 canHostDo(char* text) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    VstInt32 getPlugCategory() override;

    // The editor controller. Begin and end of an edit tell a VST 2.4 host
    // nothing: the module has never sent those requests.
    void beginEdit(int /*parameter*/) override {}
    void endEdit(int /*parameter*/) override {}
    void setValue(int parameter, float value) override { engine.storeParameter(parameter, value); }
    void applyValues() override { engine.mapParameters(); }
    void reportValue(int parameter) override;
    float value(int parameter) const override { return engine.parameter(parameter); }
    void displayText(int parameter, char* text) const override;
    void programName(char* text) const override;
    MeterReadings meterReadings() const override { return engine.meterReadings(); }
    void requestMeterReset() override { engine.requestMeterReset(); }

    DynamicsEngine& dynamicsEngine() { return engine; }
    DynamicsEditor* editorPanel();
    Vst2Editor* vst2Editor() { return editorAdapter; }
    const ProgramSlot& program(int index) const { return programs[index]; }

private:
    static constexpr int kParameterNameCapacity = 24;

    void loadFactoryBank();
    // Stores a value in the engine, and in slot unless it is null.
    void applyParameter(VstInt32 index, float value, ProgramSlot* slot);
    // Frames each per-block buffer holds for the recorded block size.
    int bufferFramesForBlockSize() const { return getBlockSize() + kBufferHeadroom; }

    static constexpr float kLowestSampleRate = 2000.0f;
    static constexpr int kBufferHeadroom = 200;
    static constexpr int kMaxBlockSize = 1 << 22;

    Vst2Editor* editorAdapter = nullptr;  // owned through the base's editor
    ProgramSlot programs[kNumPrograms];
    char parameterNames[kNumParameters][kParameterNameCapacity];
    // Set by an editor commit for the store that follows it; the editor may
    // run on its own thread while the host sets parameters on another.
    std::atomic<bool> changeFromEditor{false};
    // Counts program changes, so that one overtaken by a newer one stops.
    std::atomic<unsigned> programChanges{0};
    // Declared last so that it is released first, before the programs.
    DynamicsEngine engine;
};

// A new effect instance, or null when it cannot be built.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);

}  // namespace dvq
