// dvq-probe [MODULE]: loads a VST 2.4 module as a host would and prints
// what it says about itself: identity, latency, parameters and programs.
#include <getopt.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "module_locator.h"
#include "plugin_module.h"

namespace {

// The host callback and the pre-roll both use this rate and block size, so a module hears the same
// figures whether it asks or is told.
constexpr float kSampleRate = 44100.0f;
constexpr int kBlockFrames = 512;
constexpr int kPreRollBlocks = 8;
constexpr int kMaxChannels = 64;  // more than this is taken for a broken record

const char kUsage[] =
    "usage: dvq-probe [MODULE]\n"
    "Loads a VST 2.4 module as a host does and prints its identity, latency,\n"
    "parameters and programs. MODULE is a file path; without it, the plug-in\n"
    "installed beside this tool or built beside it.\n"
    "  -h, --help     print this text\n"
    "      --version  print the version\n";

// Answers as a host that has its audio running: modules that announce a new
// latency through audioMasterIOChanged are told the change is taken.
VstIntPtr VSTCALLBACK probeHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    // The effect pointer is ignored, because a module may call back while it is still being
    // created, before an effect exists. The version matters at that moment: modules commonly give
    // up when the answer is 0. Any other request gets 0, the usual reply for one that is not
    // supported.
    switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetSampleRate:
            return static_cast<VstIntPtr>(kSampleRate);
        case audioMasterGetBlockSize:
            return kBlockFrames;
        case audioMasterIOChanged:
            return 1;
        default:
            return 0;
    }
}

std::string fourCharText(VstInt32 id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((id >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// Some modules settle their latency only once audio runs, so the figure is
// read again after a few blocks of silence. Returns false when the module
// offers no way to process that can be called safely.
bool preRoll(AEffect* effect) {
    // Rate and block size are set while the module is still switched off, as VST hosts do, because
    // modules may size their buffers from them when switched on.
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, kSampleRate);
    dispatch(effect, effSetBlockSize, 0, kBlockFrames);
    dispatch(effect, effMainsChanged, 0, 1);
    dispatch(effect, effStartProcess);
    // The flag and the pointer must both be there before processReplacing is used; otherwise the
    // older entry point is taken, which may itself be null and is checked next.
    const bool replacing = (effect->flags & effFlagsCanReplacing) && effect->processReplacing;
    const AEffectProcessProc process = replacing ? effect->processReplacing : effect->process;
    const bool runnable = process && effect->numInputs >= 0 && effect->numOutputs >= 0 &&
                          effect->numInputs <= kMaxChannels && effect->numOutputs <= kMaxChannels;
    if (runnable) {
        // Buffers are made for all 64 channels whatever counts the module states, so the pointer
        // lists stay long enough even if it changes its counts, up to that limit, while running.
        std::vector<std::vector<float>> inputs(kMaxChannels), outputs(kMaxChannels);
        std::vector<float*> in(kMaxChannels), out(kMaxChannels);
        for (int c = 0; c < kMaxChannels; ++c) {
            inputs[c].resize(kBlockFrames);
            outputs[c].resize(kBlockFrames);
            in[c] = inputs[c].data();
            out[c] = outputs[c].data();
        }
        // 8 blocks of 512 frames are 4096 frames, about 93 ms at 44100 Hz.
        for (int block = 0; block < kPreRollBlocks; ++block) {
            // Silence again each time: a module may write into its inputs,
            // and the older entry point adds to its outputs.
            for (int c = 0; c < kMaxChannels; ++c) {
                // Assigning the size a vector already has does not move its storage, so the
                // pointers collected above stay valid.
                inputs[c].assign(kBlockFrames, 0.0f);
                outputs[c].assign(kBlockFrames, 0.0f);
            }
            process(effect, in.data(), out.data(), kBlockFrames);
        }
    }
    // Undoes the start in reverse order. It also runs when no block was processed, since the
    // module was switched on either way.
    dispatch(effect, effStopProcess);
    dispatch(effect, effMainsChanged, 0, 0);
    return runnable;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "dvq-probe: %s\n", message.c_str());
    return 2;
}

int run(int argc, char** argv) {
    // Lies above any character code, so the long option cannot be mistaken for a letter.
    enum { kVersion = 1000 };
    const option longOptions[] = {{"help", no_argument, nullptr, 'h'},
                                  {"version", no_argument, nullptr, kVersion},
                                  {nullptr, 0, nullptr, 0}};
    // Silences getopt's own message, leaving fail to print the only one.
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "h", longOptions, nullptr)) != -1;) {
        if (c == 'h') {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (c == kVersion) {
            std::printf("dvq-probe %s\n", DVQ_VERSION);
            return 0;
        }
        // For an unknown letter optopt holds that letter. For an unknown long option it is 0, and
        // the text is the argument getopt has just stepped past.
        const std::string option = optopt ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
        return fail("unknown option '" + option + "' (see --help)");
    }
    if (argc - optind > 1) return fail("takes at most one MODULE (see --help)");
    // An empty argument, as an unset shell variable in quotes gives, is refused rather than
    // treated as a request for the default module.
    if (argc - optind == 1 && argv[optind][0] == 0) return fail("the module path is empty");
    const std::string path = argc - optind == 1 ? modulePathArgument(argv[optind]) : defaultModulePath();

    PluginModule module;
    if (!module.load(path)) return fail(module.error());
    AEffect* effect = module.createInstance(probeHost);
    if (!effect) return fail(path + " gave no effect instance");
    // Opening comes before every other request, and effClose at the end pairs with it. module
    // stays in scope past that call.
    dispatch(effect, effOpen);

    std::printf("module     %s\n", path.c_str());
    std::printf("effect     %s\n", dispatchText(effect, effGetEffectName).c_str());
    std::printf("vendor     %s (version %ld)\n", dispatchText(effect, effGetVendorString).c_str(),
                static_cast<long>(dispatch(effect, effGetVendorVersion)));
    std::printf("product    %s\n", dispatchText(effect, effGetProductString).c_str());
    std::printf("unique ID  %s, version %d, VST %ld, category %ld\n", fourCharText(effect->uniqueID).c_str(),
                effect->version, static_cast<long>(dispatch(effect, effGetVstVersion)),
                static_cast<long>(dispatch(effect, effGetPlugCategory)));
    std::printf("audio      %d in, %d out, flags %d\n", effect->numInputs, effect->numOutputs, effect->flags);

    // initialDelay is a field the module can rewrite while it runs, so it is copied before the
    // pre-roll and read again after it. With 0 before and 64 after, the report says 64 frames (0
    // before processing).
    const VstInt32 announced = effect->initialDelay;
    const bool processed = preRoll(effect);
    const VstInt32 latency = effect->initialDelay;
    if (!processed)
        std::printf("latency    %d frames (as announced; the module cannot be run)\n", latency);
    else if (latency != announced)
        std::printf("latency    %d frames (%d before processing)\n", latency, announced);
    else
        std::printf("latency    %d frames\n", latency);

    std::printf("\nparameters (%d)\n", effect->numParams);
    for (VstInt32 i = 0; i < effect->numParams; ++i) {
        std::printf("  %2d  %-22s %8s %s\n", i, dispatchText(effect, effGetParamName, i).c_str(),
                    dispatchText(effect, effGetParamDisplay, i).c_str(),
                    dispatchText(effect, effGetParamLabel, i).c_str());
    }

    std::printf("\nprograms (%d)\n", effect->numPrograms);
    const VstIntPtr current = dispatch(effect, effGetProgram);
    // Names are asked for by index, so listing them does not switch the current program, which
    // gets the star.
    for (VstInt32 p = 0; p < effect->numPrograms; ++p) {
        std::printf("  %c%d  %s\n", p == current ? '*' : ' ', p,
                    dispatchText(effect, effGetProgramNameIndexed, p).c_str());
    }

    dispatch(effect, effClose);
    // Output is buffered, so a write error may show only at this flush; it then gives exit status
    // 2 instead of a cut-off report that looks like success.
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write the report");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
