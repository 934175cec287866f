#include "render_host.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clap_module.h"
#include "vst3_module.h"
#include "plugin_module.h"

namespace {

bool parseWhole(const std::string& text, long& number) {
    if (text.empty()) return false;
    char* end = nullptr;
    number = std::strtol(text.c_str(), &end, 10);
    return *end == 0;
}

}  // namespace

std::string normalizedName(const std::string& text) {
    std::string name = text;
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// ---- VST 2.4 ----------------------------------------------------------------

namespace {

class Vst2Backend : public RenderBackend {
public:
    ~Vst2Backend() override {
        if (instance) {
            stop();
            dispatch(instance, effClose);
        }
    }

    bool open(const std::string& modulePath, std::string& error) {
        if (!module.load(modulePath)) {
            error = module.error();
            return false;
        }
        if (!module.entry()) {
            error = modulePath + " is not a VST 2.4 module (no VSTPluginMain or main), a CLAP module (no clap_entry) or a VST 3 module (no GetPluginFactory)";
            return false;
        }
        instance = module.createInstance(hostCallback);
        if (!instance) {
            error = modulePath + " gave no effect instance";
            return false;
        }
        // The host's own record, for the callback; the AEffect's user field is
        // the host's to use.
        instance->user = this;
        auto pins = [](int count, const char* what) {
            return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
        };
        if (instance->numInputs < 1 || instance->numOutputs < 1 || instance->numInputs > 64 ||
            instance->numOutputs > 64 || !(instance->flags & effFlagsCanReplacing)) {
            error = modulePath + " is not an effect this renderer can drive: it has " +
                    pins(instance->numInputs, "input") + " and " + pins(instance->numOutputs, "output") +
                    ((instance->flags & effFlagsCanReplacing) ? "" : " and no processReplacing") +
                    "; one or two main inputs and outputs are rendered, with any further inputs fed as a side-chain";
            dispatch(instance, effClose);
            instance = nullptr;
            return false;
        }
        dispatch(instance, effOpen);
        return true;
    }

    std::string effectName() const override { return dispatchText(instance, effGetEffectName); }
    bool isOurPlugin() const override { return instance->uniqueID == fourCharCode("GmDv"); }
    int inputs() const override { return instance->numInputs; }
    int outputs() const override { return instance->numOutputs; }
    int mainInputs() const override { return instance->numInputs < 2 ? instance->numInputs : 2; }
    int mainOutputs() const override { return instance->numOutputs < 2 ? instance->numOutputs : 2; }

    int numPrograms() const override { return instance->numPrograms; }
    std::string programName(int program) const override {
        std::string name = dispatchText(instance, effGetProgramNameIndexed, program);
        if (name.empty() && program == currentProgram()) name = currentProgramName();
        return name;
    }
    int currentProgram() const override { return static_cast<int>(dispatch(instance, effGetProgram)); }
    std::string currentProgramName() const override { return dispatchText(instance, effGetProgramName); }
    void selectProgram(int program) override {
        dispatch(instance, effBeginSetProgram);
        dispatch(instance, effSetProgram, 0, program);
        dispatch(instance, effEndSetProgram);
    }

    int numParameters() const override { return instance->numParams; }
    std::string parameterName(int index) const override { return dispatchText(instance, effGetParamName, index); }
    std::string parameterDisplay(int index) const override {
        return dispatchText(instance, effGetParamDisplay, index);
    }
    std::string parameterLabel(int index) const override { return dispatchText(instance, effGetParamLabel, index); }
    void setParameter(int index, float value) override { instance->setParameter(instance, index, value); }
    float parameter(int index) const override { return instance->getParameter(instance, index); }

    // Pins beyond the first two inputs are a side-chain.
    int sideChainInputs() const override { return instance->numInputs > 2 ? instance->numInputs - 2 : 0; }

    bool start(double sampleRate, int blockSize) override {
        stop();
        rate = sampleRate;
        block = blockSize;
        dispatch(instance, effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
        dispatch(instance, effSetBlockSize, 0, blockSize);
        spareOutputs.assign(instance->numOutputs > 2 ? instance->numOutputs - 2 : 0,
                            std::vector<float>(static_cast<std::size_t>(blockSize)));
        inputPins.assign(instance->numInputs, nullptr);
        outputPins.assign(instance->numOutputs, nullptr);
        for (std::size_t k = 2; k < outputPins.size(); ++k) outputPins[k] = spareOutputs[k - 2].data();
        dispatch(instance, effMainsChanged, 0, 1);
        dispatch(instance, effStartProcess);
        running = true;
        return true;
    }

    void stop() override {
        if (!running) return;
        dispatch(instance, effStopProcess);
        dispatch(instance, effMainsChanged, 0, 0);
        running = false;
    }

    bool process(float* const* inputs, float* const* outputs, int frames) override {
        // Main pins first; side-chain pins take the main input, channel by channel.
        for (std::size_t k = 0; k < inputPins.size(); ++k) inputPins[k] = inputs[k % 2];
        for (std::size_t k = 0; k < outputPins.size() && k < 2; ++k) outputPins[k] = outputs[k];
        instance->processReplacing(instance, inputPins.data(), outputPins.data(), frames);
        return true;
    }

    int latency() const override { return instance->initialDelay > 0 ? instance->initialDelay : 0; }
    bool takeIoChanged() override {
        const bool changed = ioChanged;
        ioChanged = false;
        return changed;
    }

private:
    static VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 /*index*/,
                                              VstIntPtr /*value*/, void* ptr, float /*opt*/) {
        // Null while the entry point is still creating the instance.
        Vst2Backend* host = effect ? static_cast<Vst2Backend*>(effect->user) : nullptr;
        switch (opcode) {
            case audioMasterVersion:
                return kVstVersion;
            case audioMasterGetSampleRate:
                return host ? static_cast<VstIntPtr>(host->rate) : 44100;
            case audioMasterGetBlockSize:
                return host ? host->block : 512;
            case audioMasterIOChanged:
                if (host) host->ioChanged = true;
                return 1;
            case audioMasterGetVendorString:
                if (ptr) std::strcpy(static_cast<char*>(ptr), "Gmk-5804-DVQ tools");
                return 1;
            case audioMasterGetProductString:
                if (ptr) std::strcpy(static_cast<char*>(ptr), "dvq-render");
                return 1;
            case audioMasterPinConnected:
                return 0;  // every pin is connected; a mono file shares one buffer
            default:
                return 0;
        }
    }

    PluginModule module;
    AEffect* instance = nullptr;
    std::vector<float*> inputPins, outputPins;
    std::vector<std::vector<float>> spareOutputs;
    bool ioChanged = false, running = false;
    double rate = 44100.0;
    int block = 512;
};

}  // namespace

std::unique_ptr<RenderBackend> openVst2Backend(const std::string& modulePath, std::string& error) {
    auto backend = std::make_unique<Vst2Backend>();
    if (!backend->open(modulePath, error)) return nullptr;
    return backend;
}

// ---- Either ------------------------------------------------------------------

RenderHost::RenderHost() = default;
RenderHost::~RenderHost() = default;

bool RenderHost::open(const std::string& modulePath) {
    backend.reset();
    // The entry the module exports decides its format, whatever its name; a
    // folder is a VST 3 bundle.
    const std::string binary = vst3BinaryPath(modulePath);
    PluginModule probe;
    if (!probe.load(binary)) {
        lastError = probe.error();
        return false;
    }
    clap = clapEntryOf(probe) != nullptr;
    vst3 = !clap && probe.symbol(vst3::kGetFactoryEntryName) != nullptr;
    probe.unload();
    if (clap) backend = openClapBackend(modulePath, lastError);
    else if (vst3) backend = openVst3Backend(modulePath, lastError);
    else backend = openVst2Backend(modulePath, lastError);
    return backend != nullptr;
}

int RenderHost::findProgram(const std::string& text) const {
    long number = 0;
    if (parseWhole(text, number)) return number >= 0 && number < numPrograms() ? static_cast<int>(number) : -1;
    const std::string wanted = normalizedName(text);
    for (int p = 0; p < numPrograms(); ++p)
        if (normalizedName(programName(p)) == wanted) return p;
    return -1;
}

int RenderHost::findParameter(const std::string& text) const {
    long number = 0;
    if (parseWhole(text, number)) return number >= 0 && number < numParameters() ? static_cast<int>(number) : -1;
    const std::string wanted = normalizedName(text);
    for (int i = 0; i < numParameters(); ++i)
        if (normalizedName(parameterName(i)) == wanted) return i;
    return -1;
}

bool RenderHost::start(double sampleRate, int blockSize) {
    rate = sampleRate;
    block = blockSize;
    if (backend->start(sampleRate, blockSize)) return true;
    lastError = "the module refused to start at " + std::to_string(static_cast<long>(sampleRate)) +
                " Hz with blocks of " + std::to_string(blockSize) + " frames";
    return false;
}

void RenderHost::stop() { backend->stop(); }
