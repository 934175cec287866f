#include "render_host.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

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

RenderHost::RenderHost() = default;

RenderHost::~RenderHost() {
    if (instance) {
        stop();
        dispatch(instance, effClose);
    }
}

bool RenderHost::open(const std::string& modulePath) {
    if (!module.load(modulePath)) {
        lastError = module.error();
        return false;
    }
    if (!module.entry()) {
        lastError = modulePath + " is not a VST 2.4 module (no VSTPluginMain or main)";
        return false;
    }
    instance = module.createInstance(hostCallback);
    if (!instance) {
        lastError = modulePath + " gave no effect instance";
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
        lastError = modulePath + " is not an effect this renderer can drive: it has " +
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

std::string RenderHost::programName(int program) const {
    std::string name = dispatchText(instance, effGetProgramNameIndexed, program);
    if (name.empty() && program == dispatch(instance, effGetProgram)) name = currentProgramName();
    return name;
}

std::string RenderHost::currentProgramName() const { return dispatchText(instance, effGetProgramName); }
std::string RenderHost::parameterName(int index) const { return dispatchText(instance, effGetParamName, index); }
std::string RenderHost::parameterDisplay(int index) const {
    return dispatchText(instance, effGetParamDisplay, index);
}
std::string RenderHost::parameterLabel(int index) const { return dispatchText(instance, effGetParamLabel, index); }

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

void RenderHost::selectProgram(int program) {
    dispatch(instance, effBeginSetProgram);
    dispatch(instance, effSetProgram, 0, program);
    dispatch(instance, effEndSetProgram);
}

void RenderHost::setParameter(int index, float value) { instance->setParameter(instance, index, value); }
float RenderHost::parameter(int index) const { return instance->getParameter(instance, index); }

void RenderHost::start(double sampleRate, int blockSize) {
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
}

void RenderHost::stop() {
    if (!running) return;
    dispatch(instance, effStopProcess);
    dispatch(instance, effMainsChanged, 0, 0);
    running = false;
}

void RenderHost::process(float* const* inputs, float* const* outputs, int frames) {
    // Main pins first; side-chain pins take the main input, channel by channel.
    for (std::size_t k = 0; k < inputPins.size(); ++k) inputPins[k] = inputs[k % 2];
    for (std::size_t k = 0; k < outputPins.size() && k < 2; ++k) outputPins[k] = outputs[k];
    instance->processReplacing(instance, inputPins.data(), outputPins.data(), frames);
}

bool RenderHost::takeIoChanged() {
    const bool changed = ioChanged;
    ioChanged = false;
    return changed;
}

VstIntPtr VSTCALLBACK RenderHost::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 /*index*/,
                                               VstIntPtr /*value*/, void* ptr, float /*opt*/) {
    // Null while the entry point is still creating the instance.
    RenderHost* host = effect ? static_cast<RenderHost*>(effect->user) : nullptr;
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
