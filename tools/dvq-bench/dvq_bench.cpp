// dvq-bench: the CPU cost of VST 2.4 modules side by side. Every module runs
// the same stereo programme at 44.1 kHz in interleaved chunks of at least one
// second each (chunk k on every module before chunk k + 1). A chunk's calls
// are timed together, one clock read before and one after: a read costs
// hundreds of nanoseconds, as much as a short block's processing. On Linux
// the clock is the thread's CPU time; on Windows it is the performance
// counter, because under Wine the thread times step in 10 ms, longer than a
// whole chunk takes.
#include <getopt.h>
#include <xmmintrin.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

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
constexpr int kSecondFrames = 44100;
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
    "  --seconds N     length of the programme, 1 to 3600 (default 30): as many\n"
    "                  chunks of whole blocks, each at least one second long\n"
    "  --signal S      programme (default) or silence\n"
    "  --markdown      print the table as Markdown\n"
    "  -h, --help      print this text\n"
    "      --version   print the version\n"
    "Each module's calls in a chunk are timed together, in thread CPU time on\n"
    "Linux and by the performance counter on Windows; the figure is the median\n"
    "over the chunks.\n"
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

#if defined(_WIN32)
// Wall time in steps of 100 ns or less; Wine's thread times step in 10 ms.
double clockSeconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}
#else
double clockSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}
#endif

// Whole blocks, so that the module gets exactly the block size asked for,
// and at least one second, so that the two clock reads cost next to nothing.
int chunkFrames(int block) { return (kSecondFrames + block - 1) / block * block; }

struct Subject {
    std::string path, settings;
    PluginModule module;
    AEffect* effect = nullptr;
    // One chunk of each pin, the module's own: a module that writes into its
    // inputs cannot change what the others are given.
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
    s.inputs.assign(std::max(2, s.effect->numInputs), std::vector<float>(chunkFrames(block), 0.0f));
    s.outputs.assign(s.effect->numOutputs, std::vector<float>(chunkFrames(block), 0.0f));
    return true;
}

// One chunk through one module; returns the time its calls took. Filling
// the pins and checking the outputs happen outside the timing.
double runChunk(Subject& s, const float* left, const float* right, int frames, int block) {
    std::copy(left, left + frames, s.inputs[0].begin());
    std::copy(right, right + frames, s.inputs[1].begin());
    for (std::size_t c = 2; c < s.inputs.size(); ++c) std::fill(s.inputs[c].begin(), s.inputs[c].end(), 0.0f);
    for (auto& output : s.outputs) std::fill(output.begin(), output.end(), NAN);  // unwritten shows
    float* in[kMaxChannels] = {};
    float* out[kMaxChannels] = {};
    const int ins = static_cast<int>(s.inputs.size()), outs = static_cast<int>(s.outputs.size());

    const double started = clockSeconds();
    for (int done = 0; done < frames; done += block) {
        for (int c = 0; c < ins; ++c) in[c] = s.inputs[c].data() + done;
        for (int c = 0; c < outs; ++c) out[c] = s.outputs[c].data() + done;
        s.effect->processReplacing(s.effect, in, out, block);
    }
    const double spent = clockSeconds() - started;

    const float* given[2] = {left, right};
    for (int c = 0; c < std::min(2, outs); ++c) {
        const float* output = s.outputs[c].data();
        for (int i = 0; i < frames; ++i) {
            if (!std::isfinite(output[i])) s.finite = false;
            if (output[i] != given[c][i]) s.changed = true;
        }
    }
    return spent;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// On Windows "Z:" before a path is its drive, not the start of SETTINGS.
std::size_t driveLetterLength(const std::string& arg) {
#if defined(_WIN32)
    const bool drive = arg.size() >= 2 && arg[1] == ':' &&
                       ((arg[0] >= 'A' && arg[0] <= 'Z') || (arg[0] >= 'a' && arg[0] <= 'z'));
    return drive ? 2 : 0;
#else
    (void)arg;
    return 0;
#endif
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
            const std::size_t colon = arg.find(':', driveLetterLength(arg));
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
    const int chunk = chunkFrames(block);
    dvq::benchProgramme(seconds * chunk, silence, left, right);
    // A first pass settles each module's state and warms its code and data.
    for (auto& s : subjects) {
        _mm_setcsr(0x1F80);
        runChunk(*s, left.data(), right.data(), chunk, block);
    }
    for (int k = 0; k < seconds; ++k) {
        const std::size_t start = static_cast<std::size_t>(k) * chunk;
        for (auto& s : subjects) {
            _mm_setcsr(0x1F80);  // the default control state: some modules switch flush-to-zero on
            const double spent = runChunk(*s, left.data() + start, right.data() + start, chunk, block);
            s->nsPerFrame.push_back(spent * 1e9 / chunk);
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
