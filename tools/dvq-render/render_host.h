// A host for offline rendering: loads one module, VST 2.4, CLAP or VST 3 as its
// entry point says, configures one instance and runs audio through it.
// Parameters are 0..1 in either format, as VST 2.4 has them; programs are
// a CLAP module's discovered presets.
#pragma once

#include <memory>
#include <string>

// One instance of one format behind RenderHost.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual std::string effectName() const = 0;
    virtual bool isOurPlugin() const = 0;
    virtual int inputs() const = 0;   // every input channel, the main ones first
    virtual int outputs() const = 0;
    virtual int mainInputs() const = 0;  // 1 or 2: the channels the render feeds
    virtual int mainOutputs() const = 0;
    virtual int numPrograms() const = 0;
    virtual std::string programName(int program) const = 0;
    virtual int currentProgram() const = 0;  // -1 when unknown
    virtual std::string currentProgramName() const = 0;
    virtual void selectProgram(int program) = 0;
    virtual int numParameters() const = 0;
    virtual std::string parameterName(int index) const = 0;
    virtual std::string parameterDisplay(int index) const = 0;
    virtual std::string parameterLabel(int index) const = 0;
    virtual void setParameter(int index, float value) = 0;
    virtual float parameter(int index) const = 0;
    virtual int sideChainInputs() const = 0;
    virtual bool start(double sampleRate, int blockSize) = 0;
    virtual void stop() = 0;
    virtual bool process(float* const* inputs, float* const* outputs, int frames) = 0;
    virtual int latency() const = 0;
    virtual bool takeIoChanged() = 0;
};

class RenderHost {
public:
    RenderHost();
    ~RenderHost();
    RenderHost(const RenderHost&) = delete;
    RenderHost& operator=(const RenderHost&) = delete;

    // Loads the module and creates an instance; false with error() set if
    // not. A module exporting clap_entry is driven as CLAP, one exporting
    // GetPluginFactory (or a bundle folder) as VST 3, any other as VST 2.4.
    bool open(const std::string& modulePath);
    const std::string& error() const { return lastError; }
    bool isClap() const { return clap; }
    bool isVst3() const { return vst3; }

    std::string effectName() const { return backend->effectName(); }
    // The plug-in this project builds, in either format.
    bool isOurPlugin() const { return backend->isOurPlugin(); }
    int inputs() const { return backend->inputs(); }
    int outputs() const { return backend->outputs(); }
    int mainInputs() const { return backend->mainInputs(); }
    int mainOutputs() const { return backend->mainOutputs(); }

    int numPrograms() const { return backend->numPrograms(); }
    int numParameters() const { return backend->numParameters(); }
    std::string programName(int program) const { return backend->programName(program); }
    std::string parameterName(int index) const { return backend->parameterName(index); }
    std::string parameterDisplay(int index) const { return backend->parameterDisplay(index); }
    std::string parameterLabel(int index) const { return backend->parameterLabel(index); }
    // The current program and its name; -1 and the module's answer when
    // the module does not say.
    int currentProgram() const { return backend->currentProgram(); }
    std::string currentProgramName() const { return backend->currentProgramName(); }

    // By number or by name (case-insensitive, trailing spaces ignored); -1 if none.
    int findProgram(const std::string& text) const;
    // By index or by name (case-insensitive, trailing spaces ignored); -1 if none.
    int findParameter(const std::string& text) const;
    void selectProgram(int program) { backend->selectProgram(program); }
    void setParameter(int index, float value) { backend->setParameter(index, value); }
    float parameter(int index) const { return backend->parameter(index); }

    // Inputs beyond the main ones are a side-chain; the render feeds them
    // with the main input. Further outputs are left unread.
    int sideChainInputs() const { return backend->sideChainInputs(); }

    // Announces rate and block size, then switches the instance on; false
    // with error() set when the module refuses.
    bool start(double sampleRate, int blockSize);
    void stop();
    // One block of at most the announced size: the main inputs and
    // outputs, one or two of each as the module has; inputs[0] ==
    // inputs[1] for a mono signal into a stereo module. False when the
    // module says its output is not to be used.
    bool process(float* const* inputs, float* const* outputs, int frames) {
        return backend->process(inputs, outputs, frames);
    }
    // The delay the module announces now; some announce it only once they
    // have processed audio, or change it and say so.
    int latency() const { return backend->latency(); }
    // True once after the module said its inputs, outputs or delay changed.
    bool takeIoChanged() { return backend->takeIoChanged(); }

    double sampleRate() const { return rate; }
    int blockSize() const { return block; }

private:
    std::unique_ptr<RenderBackend> backend;
    std::string lastError;
    bool clap = false, vst3 = false;
    double rate = 44100.0;
    int block = 512;
};

// The backends, each false with error set when the module is not one it drives.
std::unique_ptr<RenderBackend> openVst2Backend(const std::string& modulePath, std::string& error);
std::unique_ptr<RenderBackend> openClapBackend(const std::string& modulePath, std::string& error);
std::unique_ptr<RenderBackend> openVst3Backend(const std::string& modulePath, std::string& error);

// Lower case with trailing spaces removed, for comparing names.
std::string normalizedName(const std::string& text);
