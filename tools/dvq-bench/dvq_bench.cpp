// dvq-bench: the CPU cost of VST 2.4 modules side by side. Every module runs
// the same stereo programme at 44.1 kHz in interleaved rounds of about one
// second each (chunk k on every module before chunk k + 1), and only its
// processReplacing calls are timed, in thread CPU time.
#include <getopt.h>
#include <time.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench_programme.h"
#include "module_locator.h"
#include "plugin_module.h"

namespace {

constexpr double kSampleRate = dvq::kBenchSampleRate;
constexpr int kChunkFrames = 44100;
constexpr int kMaxChannels = 8;
constexpr int kMaxSeconds = 3600;  // the programme is held in memory whole
// Without MODULE: the plug-in in "Peaks Delight", which compresses the
// programme (the default program passes it through unchanged).
const char kDefaultSettings[] = "p=1";

const char kUsage[] =
    "usage: dvq-bench [options] [MODULE[:SETTINGS]]...\n"
    "Measures the modules side by side; without MODULE, the installed or built\n"
    "plug-in with p=1. MODULE is a file path. SETTINGS is a comma-separated list\n"
    "of p=PROGRAM and INDEX=VALUE (normalized, 0 to 1),\n"
    "e.g. Gmk-5804-DVQ.so:p=1 or ZamCompX2-vst.so:4=0.4,3=0.3.\n"
    "  --block N       frames per processReplacing call (default 512)\n"
    "  --seconds N     length of the programme, 1 to 3600 (default 30)\n"
    "  --signal S      programme (default) or silence\n"
    "  --markdown      print the table as Markdown\n"
    "  -h, --help      print this text\n"
    "      --version   print the version\n"
    "Exits 1 when a module's output was not written, not finite, or (for the\n"
    "programme) equal to its input.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "dvq-bench: %s\n", message.c_str());
    return 2;
}

// A whole decimal number and nothing else.
bool parseInteger(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return *end == 0;
}

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetSampleRate:
            return static_cast<VstIntPtr>(kSampleRate);
        default:
            return 0;  // pins connected, nothing else offered
    }
}

double threadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

struct Subject {
    std::string path, settings;
    PluginModule module;
    AEffect* effect = nullptr;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<double> nsPerFrame;  // one figure per chunk
    bool changed = false, finite = true, running = false;

    // Stopped and closed however the run ends, while the module is loaded.
    ~Subject() {
        if (!effect) return;
        if (running) {
            dispatch(effect, effStopProcess);
            dispatch(effect, effMainsChanged, 0, 0);
        }
        dispatch(effect, effClose);
    }
};

// One p=PROGRAM or INDEX=VALUE, checked against what the module offers so
// that it is never handed an index or value outside its ranges.
bool applySetting(Subject& s, const std::string& item) {
    const std::size_t equals = item.find('=');
    const std::string name = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    long number = 0;
    if (equals == std::string::npos) {
        fail(s.path + ": setting '" + item + "' is not p=PROGRAM or INDEX=VALUE");
        return false;
    }
    if (name == "p") {
        if (!parseInteger(value, number) || number < 0 || number >= s.effect->numPrograms) {
            fail(s.path + ": no program " + value + " (it has " + std::to_string(s.effect->numPrograms) + ")");
            return false;
        }
        dispatch(s.effect, effSetProgram, 0, number);
        return true;
    }
    if (!parseInteger(name, number) || number < 0 || number >= s.effect->numParams) {
        fail(s.path + ": no parameter " + name + " (it has " + std::to_string(s.effect->numParams) + ")");
        return false;
    }
    char* end = nullptr;
    const float normalized = std::strtof(value.c_str(), &end);
    if (value.empty() || *end != 0 || !(normalized >= 0.0f && normalized <= 1.0f)) {
        fail(s.path + ": parameter " + name + " takes a value from 0 to 1, not '" + value + "'");
        return false;
    }
    s.effect->setParameter(s.effect, static_cast<VstInt32>(number), normalized);
    return true;
}

bool configure(Subject& s, int block) {
    if (!s.module.load(s.path)) {
        fail(s.module.error());
        return false;
    }
    s.effect = s.module.createInstance(host);
    if (!s.effect || s.effect->numOutputs < 1 || s.effect->numInputs > kMaxChannels ||
        s.effect->numOutputs > kMaxChannels || !s.effect->processReplacing) {
        fail(s.path + " gave no usable effect instance");
        return false;
    }
    dispatch(s.effect, effOpen);
    std::size_t start = 0;
    while (start < s.settings.size()) {
        std::size_t end = s.settings.find(',', start);
        if (end == std::string::npos) end = s.settings.size();
        if (!applySetting(s, s.settings.substr(start, end - start))) return false;
        start = end + 1;
    }
    dispatch(s.effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kSampleRate));
    dispatch(s.effect, effSetBlockSize, 0, block);
    dispatch(s.effect, effMainsChanged, 0, 1);
    dispatch(s.effect, effStartProcess);
    s.running = true;
    s.inputs.assign(kMaxChannels, std::vector<float>(block, 0.0f));
    s.outputs.assign(kMaxChannels, std::vector<float>(block, 0.0f));
    return true;
}

// One chunk through one module; returns the CPU time of its calls.
double runChunk(Subject& s, const float* left, const float* right, int frames, int block) {
    float* in[kMaxChannels];
    float* out[kMaxChannels];
    for (int c = 0; c < kMaxChannels; ++c) {
        in[c] = s.inputs[c].data();
        out[c] = s.outputs[c].data();
    }
    double spent = 0.0;
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        std::copy(left + done, left + done + n, in[0]);
        std::copy(right + done, right + done + n, in[1]);
        for (int c = 0; c < s.effect->numOutputs; ++c) std::fill(out[c], out[c] + n, NAN);  // unwritten shows
        const double started = threadSeconds();
        s.effect->processReplacing(s.effect, in, out, n);
        spent += threadSeconds() - started;
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < std::min(2, s.effect->numOutputs); ++c) {
                if (!std::isfinite(out[c][i])) s.finite = false;
                if (out[c][i] != in[c][i]) s.changed = true;
            }
        }
    }
    return spent;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

std::string nameOf(Subject& s) {
    const std::string name = dispatchText(s.effect, effGetEffectName);
    return name.empty() ? s.path : name;
}

int run(int argc, char** argv) {
    int block = 512, seconds = 30;
    long number = 0;
    bool silence = false, markdown = false;
    enum { kBlock = 1000, kSeconds, kSignal, kMarkdown, kVersion };
    const option longOptions[] = {{"block", required_argument, nullptr, kBlock},
                                  {"seconds", required_argument, nullptr, kSeconds},
                                  {"signal", required_argument, nullptr, kSignal},
                                  {"markdown", no_argument, nullptr, kMarkdown},
                                  {"help", no_argument, nullptr, 'h'},
                                  {"version", no_argument, nullptr, kVersion},
                                  {nullptr, 0, nullptr, 0}};
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1;) {
        switch (c) {
            case kBlock:
                if (!parseInteger(optarg, number) || number < 1 || number > 65536)
                    return fail("--block takes 1 to 65536");
                block = static_cast<int>(number);
                break;
            case kSeconds:
                if (!parseInteger(optarg, number) || number < 1 || number > kMaxSeconds)
                    return fail("--seconds takes 1 to " + std::to_string(kMaxSeconds));
                seconds = static_cast<int>(number);
                break;
            case kSignal:
                if (std::string(optarg) != "silence" && std::string(optarg) != "programme")
                    return fail("--signal takes programme or silence");
                silence = std::string(optarg) == "silence";
                break;
            case kMarkdown:
                markdown = true;
                break;
            case 'h':
                std::fputs(kUsage, stdout);
                return 0;
            case kVersion:
                std::printf("dvq-bench %s\n", DVQ_VERSION);
                return 0;
            default:
                return fail("unknown or incomplete option (see --help)");
        }
    }
    std::vector<std::unique_ptr<Subject>> subjects;
    for (int i = optind; i < argc || subjects.empty(); ++i) {
        auto s = std::make_unique<Subject>();
        if (i < argc) {
            const std::string arg = argv[i];
            const std::size_t colon = arg.find(':');
            if (colon == 0 || arg.empty()) return fail("the module path is empty in '" + arg + "'");
            s->path = modulePathArgument(arg.substr(0, colon));
            if (colon != std::string::npos) s->settings = arg.substr(colon + 1);
        } else {
            s->path = defaultModulePath();
            s->settings = kDefaultSettings;
        }
        if (!configure(*s, block)) return 2;
        subjects.push_back(std::move(s));
        if (i >= argc) break;
    }

    std::vector<float> left, right;
    const int frames = seconds * kChunkFrames;
    dvq::benchProgramme(frames, silence, left, right);
    // A first pass settles each module's state and warms its code and data.
    for (auto& s : subjects) runChunk(*s, left.data(), right.data(), kChunkFrames, block);
    for (int chunk = 0; chunk < seconds; ++chunk) {
        for (auto& s : subjects) {
            _mm_setcsr(0x1F80);  // the default control state: some modules switch flush-to-zero on
            const double spent =
                runChunk(*s, left.data() + chunk * kChunkFrames, right.data() + chunk * kChunkFrames, kChunkFrames, block);
            s->nsPerFrame.push_back(spent * 1e9 / kChunkFrames);
        }
    }

    const double first = median(subjects.front()->nsPerFrame);
    if (markdown) {
        std::printf("| module | settings | ns per stereo frame | realtime factor | ratio |\n|---|---|---|---|---|\n");
    } else {
        std::printf("block %d, %d s of %s at 44.1 kHz, median of %d chunks\n", block, seconds,
                    silence ? "silence" : "programme", seconds);
        std::printf("%-28s %-16s %12s %12s %8s\n", "module", "settings", "ns/frame", "x realtime", "ratio");
    }
    int status = 0;
    for (auto& s : subjects) {
        const double ns = median(s->nsPerFrame);
        const std::string note = !s->finite ? "  (output not finite or not written)"
                                 : (!s->changed && !silence) ? "  (output equals input)" : "";
        if (!note.empty()) status = 1;
        if (markdown)
            std::printf("| %s | %s | %.1f | %.0f | %.2f |%s\n", nameOf(*s).c_str(),
                        s->settings.empty() ? "-" : s->settings.c_str(), ns, 1e9 / kSampleRate / ns, ns / first,
                        note.c_str());
        else
            std::printf("%-28s %-16s %12.1f %12.0f %8.2f%s\n", nameOf(*s).c_str(),
                        s->settings.empty() ? "-" : s->settings.c_str(), ns, 1e9 / kSampleRate / ns, ns / first,
                        note.c_str());
    }
    return std::fflush(stdout) == 0 ? status : fail("cannot write the table");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
