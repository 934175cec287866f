// dvq-probe [MODULE]: loads a VST 2.4 module as a host would and prints
// what it says about itself: identity, parameters and programs.
#include <cstdio>
#include <string>

#include "plugin_module.h"

namespace {

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

std::string fourCharText(VstInt32 id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((id >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
        std::fprintf(stderr, "usage: dvq-probe [MODULE]\n");
        return 2;
    }
    const std::string path = argc == 2 ? argv[1] : DVQ_DEFAULT_MODULE;

    PluginModule module;
    if (!module.load(path)) {
        std::fprintf(stderr, "dvq-probe: %s\n", module.error().c_str());
        return 2;
    }
    AEffect* effect = module.createInstance(quietHost);
    if (!effect) {
        std::fprintf(stderr, "dvq-probe: %s gave no effect instance\n", path.c_str());
        return 2;
    }
    dispatch(effect, effOpen);

    std::printf("module     %s\n", path.c_str());
    std::printf("effect     %s\n", dispatchText(effect, effGetEffectName).c_str());
    std::printf("vendor     %s (version %ld)\n", dispatchText(effect, effGetVendorString).c_str(),
                static_cast<long>(dispatch(effect, effGetVendorVersion)));
    std::printf("product    %s\n", dispatchText(effect, effGetProductString).c_str());
    std::printf("unique ID  %s, version %d, VST %ld, category %ld\n", fourCharText(effect->uniqueID).c_str(),
                effect->version, static_cast<long>(dispatch(effect, effGetVstVersion)),
                static_cast<long>(dispatch(effect, effGetPlugCategory)));
    std::printf("audio      %d in, %d out, flags %d, latency %d\n", effect->numInputs, effect->numOutputs,
                effect->flags, effect->initialDelay);

    std::printf("\nparameters (%d)\n", effect->numParams);
    for (VstInt32 i = 0; i < effect->numParams; ++i) {
        std::printf("  %2d  %-22s %8s %s\n", i, dispatchText(effect, effGetParamName, i).c_str(),
                    dispatchText(effect, effGetParamDisplay, i).c_str(),
                    dispatchText(effect, effGetParamLabel, i).c_str());
    }

    std::printf("\nprograms (%d)\n", effect->numPrograms);
    const VstIntPtr current = dispatch(effect, effGetProgram);
    for (VstInt32 p = 0; p < effect->numPrograms; ++p) {
        std::printf("  %c%d  %s\n", p == current ? '*' : ' ', p,
                    dispatchText(effect, effGetProgramNameIndexed, p).c_str());
    }

    dispatch(effect, effClose);
    return 0;
}
