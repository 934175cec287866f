// The effect the host talks to: eight parameters, ten programs, the identity
// answers, over the plug-in instance and the editor it owns.
#pragma once

#include <atomic>

#include "formats/vst2/audio_effect_x.h"
#include "plugin/editor_controller.h"
#include "plugin/plugin_instance.h"

namespace dvq {

class DynamicsEditor;
class Vst2Editor;

// Also the editor's controller: its commits take the path a host's
// automation report takes (setParameterFromEditor), on the host's thread.
class Vst2Effect : public AudioEffectX, public EditorController {
public:
    explicit Vst2Effect(audioMasterCallback audioMaster);
    ~Vst2Effect() override;

    // The host's effClose: the editor closes while the host still hears its
    // last reports.
    void close() override;
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 frames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    void process(float** inputs, float** outputs, VstInt32 frames) override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    // Commits a value the editor (or a program change) already stored, and
    // reports it to the host once.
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
    void setValue(int parameter, float value) override { instance.storeValue(parameter, value); }
    void reportValue(int parameter) override;
    float value(int parameter) const override { return instance.value(parameter); }
    void programName(char* text) const override;
    MeterReadings meterReadings() const override { return instance.meterReadings(); }
    void requestMeterReset() override { instance.requestMeterReset(); }
    // The user's panel size is the instance's. A VST 2.4 host saves only
    // parameters and programs of this effect, so the choice lasts as long
    // as the instance does.
    int chosenPanelPercent() const override { return instance.panelPercent(); }
    void choosePanelPercent(int percent) override { instance.choosePanelPercent(percent); }
    // audioMasterSizeWindow, for a host that says it can size the window.
    bool requestPanelSize(int width, int height) override;

    PluginInstance& pluginInstance() { return instance; }
    DynamicsEngine& dynamicsEngine() { return instance.dynamicsEngine(); }
    DynamicsEditor* editorPanel();
    Vst2Editor* vst2Editor() { return editorAdapter; }

private:
    static constexpr int kParameterNameCapacity = 24;

    // Stores a value in the instance, and in the program unless it is -1.
    void applyParameter(VstInt32 index, float value, int program);
    // Frames each per-block buffer holds for the recorded block size.
    int bufferFramesForBlockSize() const { return getBlockSize() + kBufferHeadroom; }

    static constexpr int kBufferHeadroom = 200;
    static constexpr int kMaxBlockSize = 1 << 22;

    Vst2Editor* editorAdapter = nullptr;  // owned through the base's editor
    char parameterNames[kNumParameters][kParameterNameCapacity];
    // Set by an editor commit for the store that follows it; the editor may
    // run on its own thread while the host sets parameters on another.
    std::atomic<bool> changeFromEditor{false};
    // Counts program changes, so that one overtaken by a newer one stops.
    std::atomic<unsigned> programChanges{0};
    // VST 2.4 hosts have always seen the engine's own reading of a switch.
    PluginInstance instance{SteppedValues::Truncated};
};

// A new effect instance, or null when it cannot be built.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);

}  // namespace dvq
