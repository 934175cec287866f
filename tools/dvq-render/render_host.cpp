#include "render_host.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

RenderHost* activeHost = nullptr;  // the callback has no user pointer of its own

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

RenderHost::RenderHost() { activeHost = this; }

RenderHost::~RenderHost() {
    if (instance) {
        stop();
        dispatch(instance, effClose);
    }
    if (activeHost == this) activeHost = nullptr;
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
    if (instance->numInputs < 1 || instance->numOutputs < 1 || instance->numInputs > 2 ||
        instance->numOutputs > 2 || !(instance->flags & effFlagsCanReplacing)) {
        lastError = modulePath + " is not a mono or stereo effect with processReplacing";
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

bool RenderHost::parseValue(int index, const std::string& text, float& value) {
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (!text.empty() && *end == 0) {
        if (!(number >= 0.0 && number <= 1.0)) return false;
        value = static_cast<float>(number);
        return true;
    }
    // A word: the value whose display text it is, in the module's own words.
    const float previous = parameter(index);
    const std::string wanted = normalizedName(text);
    bool found = false;
    for (float candidate : {0.0f, 0.5f, 1.0f}) {
        setParameter(index, candidate);
        if (normalizedName(parameterDisplay(index)) == wanted) {
            value = candidate;
            found = true;
            break;
        }
    }
    setParameter(index, previous);
    return found;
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

void RenderHost::process(float** inputs, float** outputs, int frames) {
    instance->processReplacing(instance, inputs, outputs, frames);
}

VstIntPtr VSTCALLBACK RenderHost::hostCallback(AEffect* /*effect*/, VstInt32 opcode, VstInt32 /*index*/,
                                               VstIntPtr /*value*/, void* ptr, float /*opt*/) {
    switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetSampleRate:
            return activeHost ? static_cast<VstIntPtr>(activeHost->rate) : 44100;
        case audioMasterGetBlockSize:
            return activeHost ? activeHost->block : 512;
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
