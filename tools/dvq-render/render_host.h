// A VST 2.4 host for offline rendering: loads one module, configures one
// instance through its dispatcher and runs audio through processReplacing.
#pragma once

#include <string>
#include <vector>

#include "plugin_module.h"

class RenderHost {
public:
    RenderHost();
    ~RenderHost();
    RenderHost(const RenderHost&) = delete;
    RenderHost& operator=(const RenderHost&) = delete;

    // Loads the module and creates an instance; false with error() set if not.
    bool open(const std::string& modulePath);
    const std::string& error() const { return lastError; }
    AEffect* effect() const { return instance; }

    int numPrograms() const { return instance->numPrograms; }
    int numParameters() const { return instance->numParams; }
    std::string programName(int program) const;
    std::string parameterName(int index) const;
    std::string parameterDisplay(int index) const;
    std::string parameterLabel(int index) const;
    // The current program's name.
    std::string currentProgramName() const;

    // By number or by name (case-insensitive, trailing spaces ignored); -1 if none.
    int findProgram(const std::string& text) const;
    // By index or by name (case-insensitive, trailing spaces ignored); -1 if none.
    int findParameter(const std::string& text) const;
    void selectProgram(int program);
    void setParameter(int index, float value);
    float parameter(int index) const;

    // Pins beyond the first two inputs are a side-chain; the render feeds
    // them with the main input. Outputs beyond two are left unread.
    int sideChainInputs() const { return instance->numInputs > 2 ? instance->numInputs - 2 : 0; }

    // Announces rate and block size, then switches the instance on.
    void start(double sampleRate, int blockSize);
    void stop();
    // One block of at most the announced size: main inputs and outputs, one
    // or two of each as the module has; inputs[0] == inputs[1] for a mono
    // signal into a stereo module.
    void process(float* const* inputs, float* const* outputs, int frames);
    // The delay the module announces now; some announce it only once they
    // have processed audio, or change it and say so (audioMasterIOChanged).
    int latency() const { return instance->initialDelay > 0 ? instance->initialDelay : 0; }
    // True once after the module said its inputs, outputs or delay changed.
    bool takeIoChanged();

    double sampleRate() const { return rate; }
    int blockSize() const { return block; }

private:
    static VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                              void* ptr, float opt);

    PluginModule module;
    AEffect* instance = nullptr;
    std::vector<float*> inputPins, outputPins;
    std::vector<std::vector<float>> spareOutputs;
    bool ioChanged = false;
    std::string lastError;
    double rate = 44100.0;
    int block = 512;
    bool running = false;
};

// Lower case with trailing spaces removed, for comparing names.
std::string normalizedName(const std::string& text);
