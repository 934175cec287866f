// A module as some peers behave: a pure delay that announces its length
// (initialDelay) only once it has processed audio, and says so through
// audioMasterIOChanged. Built with DVQ_SIDE_CHAIN it has two more inputs, a
// side-chain, and outputs the side-chain instead of the main input.
#include <cstring>

#include "formats/vst2/vst2_abi.h"

namespace {

constexpr int kDelay = 480;
#ifdef DVQ_SIDE_CHAIN
constexpr int kInputs = 4;
constexpr int kSource = 2;  // the side-chain pins
#else
constexpr int kInputs = 2;
constexpr int kSource = 0;
#endif

struct DelayEffect {
    AEffect record{};
    audioMasterCallback host = nullptr;
    float line[2][kDelay] = {};
    int position = 0;
    bool announced = false;
};

DelayEffect* self(AEffect* effect) { return static_cast<DelayEffect*>(effect->object); }

VstIntPtr VSTCALLBACK dispatcher(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    switch (opcode) {
        case effClose:
            delete self(effect);
            return 1;
        case effGetEffectName:
            std::strcpy(static_cast<char*>(ptr), "Delay test");
            return 1;
        default:
            return 0;
    }
}

void VSTCALLBACK processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    DelayEffect* e = self(effect);
    for (VstInt32 f = 0; f < frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            const float delayed = e->line[c][e->position];
            e->line[c][e->position] = inputs[kSource + c][f];
            outputs[c][f] = delayed;
        }
        e->position = (e->position + 1) % kDelay;
    }
    if (!e->announced) {
        e->announced = true;
        effect->initialDelay = kDelay;
        e->host(effect, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
    }
}

void VSTCALLBACK setParameter(AEffect*, VstInt32, float) {}
float VSTCALLBACK getParameter(AEffect*, VstInt32) { return 0.0f; }

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
    DelayEffect* e = new DelayEffect;
    e->host = host;
    AEffect& r = e->record;
    r.magic = kEffectMagic;
    r.dispatcher = dispatcher;
    r.setParameter = setParameter;
    r.getParameter = getParameter;
    r.processReplacing = processReplacing;
    r.numInputs = kInputs;
    r.numOutputs = 2;
    r.flags = effFlagsCanReplacing;
    r.object = e;
    r.uniqueID = 0x446c6179;
    return &r;
}
