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
    // A number from 0 to 1, or a word the parameter displays at 0, 0.5 or 1
    // ("on", "limit", "left", ...). False if the text is neither.
    bool parseValue(int index, const std::string& text, float& value);

    void selectProgram(int program);
    void setParameter(int index, float value);
    float parameter(int index) const;

    // Announces rate and block size, then switches the instance on.
    void start(double sampleRate, int blockSize);
    void stop();
    // One block; inputs[0] == inputs[1] for a mono signal.
    void process(float** inputs, float** outputs, int frames);

    double sampleRate() const { return rate; }
    int blockSize() const { return block; }

private:
    static VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                              void* ptr, float opt);

    PluginModule module;
    AEffect* instance = nullptr;
    std::string lastError;
    double rate = 44100.0;
    int block = 512;
    bool running = false;
};

// Lower case with trailing spaces removed, for comparing names.
std::string normalizedName(const std::string& text);
