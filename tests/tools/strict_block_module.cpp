// A module as a strict peer behaves: it processes only calls of exactly the
// block size it was given with effSetBlockSize (its output is the input at
// half level) and leaves its outputs unwritten on any other call. With its
// one parameter at 1 it never writes its right output, as a broken module.
#include "formats/vst2/vst2_abi.h"

#include <cstring>

namespace {

struct StrictEffect {
    AEffect record{};
    VstIntPtr block = 0;
    bool rightUnwritten = false;
};

StrictEffect* self(AEffect* effect) { return static_cast<StrictEffect*>(effect->object); }

VstIntPtr VSTCALLBACK dispatcher(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr value, void* ptr, float) {
    switch (opcode) {
        case effClose:
            delete self(effect);
            return 1;
        case effSetBlockSize:
            self(effect)->block = value;
            return 1;
        case effGetEffectName:
            std::strcpy(static_cast<char*>(ptr), "Strict block test");
            return 1;
        default:
            return 0;
    }
}

void VSTCALLBACK processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    const StrictEffect* e = self(effect);
    if (frames != e->block) return;
    for (int c = 0; c < (e->rightUnwritten ? 1 : 2); ++c) {
        for (VstInt32 f = 0; f < frames; ++f) outputs[c][f] = 0.5f * inputs[c][f];
    }
}

void VSTCALLBACK setParameter(AEffect* effect, VstInt32 index, float value) {
    if (index == 0) self(effect)->rightUnwritten = value >= 0.5f;
}
float VSTCALLBACK getParameter(AEffect* effect, VstInt32 index) {
    return index == 0 && self(effect)->rightUnwritten ? 1.0f : 0.0f;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
    StrictEffect* e = new StrictEffect;
    AEffect& r = e->record;
    r.magic = kEffectMagic;
    r.dispatcher = dispatcher;
    r.setParameter = setParameter;
    r.getParameter = getParameter;
    r.processReplacing = processReplacing;
    r.numParams = 1;
    r.numInputs = 2;
    r.numOutputs = 2;
    r.flags = effFlagsCanReplacing;
    r.object = e;
    r.uniqueID = 0x53747269;
    return &r;
}
