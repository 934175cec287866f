// dvq-bench: the CPU cost of VST 2.4 modules side by side. Every module runs
// the same stereo programme at 44.1 kHz, at every block size asked for, and
// on settled silence when asked, all in one run: chunks of at least one
// second each, chunk k of every module at every block size and signal before
// chunk k + 1, so that every ratio it prints compares figures taken side by
// side in one process. A chunk's calls are timed together, one clock read
// before and one after: a read costs hundreds of nanoseconds, as much as a
// short block's processing. On Linux the clock is the thread's CPU time; on
// Windows it is the performance counter, because under Wine the thread times
// step in 10 ms, longer than a whole chunk takes.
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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "bench_programme.h"
#include "module_locator.h"
#include "plugin_module.h"

namespace {

// Modules are told this rate in configure, the host callback returns it on request, and the
// realtime factor is worked out from it, so all three have to stay the same number.
constexpr double kSampleRate = dvq::kBenchSampleRate;
// The shortest a chunk may be, as an integer because it takes part in the whole-block rounding in
// chunkOf.
constexpr int kSecondFrames = 44100;
// Sizes the pointer arrays that runChunk hands to a module. configure refuses an effect with more
// pins, since the loops filling those arrays do not check again.
constexpr int kMaxChannels = 8;
constexpr int kMaxSeconds = 3600;  // the programme is held in memory whole
constexpr int kMaxBlock = 65536;
// Block sizes share one chunk length (the same frames of the programme for
// each) while their least common multiple allows a chunk of at most 4 s.
constexpr long kMaxCommonChunk = 4L * kSecondFrames;
// Without MODULE: the plug-in in "Peaks Delight", which compresses the
// programme (the default program passes it through unchanged).
const char kDefaultSettings[] = "p=1";

// The limits and defaults are written out here as text, so a change to kMaxSeconds, kMaxBlock, the
// default block or kDefaultSettings has to be made here as well.
const char kUsage[] =
    "usage: dvq-bench [options] [MODULE[:SETTINGS]]...\n"
    "Measures the modules side by side in one run; without MODULE, the installed\n"
    "or built plug-in with p=1. MODULE is a file path. SETTINGS is a comma-separated\n"
    "list of p=PROGRAM and INDEX=VALUE (normalized, 0 to 1), and like=PROGRAM for a\n"
    "peer set to compress the programme about as much as the first module's\n"
    "program PROGRAM (its goals compare the two),\n"
    "e.g. Gmk-5804-DVQ.so:p=1 or ZamCompX2-vst.so:4=0.4,3=0.3,like=1.\n"
    "  --block N[,N]...  frames per processReplacing call (default 512); every\n"
    "                    block size runs in the same run, each in its own instance\n"
    "  --seconds N       length of the programme, 1 to 3600 (default 30): as many\n"
    "                    chunks of whole blocks, each at least one second long\n"
    "  --signal S        programme (default), silence (settled: silence from the\n"
    "                    start) or both\n"
    "  --bound P=NS      the dataflow bound of the first module's program P in ns\n"
    "                    per stereo frame (from dvq-dataflow-bound), for the goals\n"
    "  --markdown        print the tables as Markdown\n"
    "  -h, --help        print this text\n"
    "      --version     print the version\n"
    "Chunk k of every module, block size and signal runs before chunk k + 1. Each\n"
    "module's calls in a chunk are timed together, in thread CPU time on Linux and\n"
    "by the performance counter on Windows; a figure is the median over the chunks,\n"
    "a ratio the median over the chunks of the two figures' ratio in that chunk.\n"
    "Reduction: the programme's level in against out, both channels, in dB, as RMS\n"
    "over the whole run and as the median over 50 ms windows above -60 dBFS.\n"
    "Exits 1 when a module's output was not written, not finite, or (for the\n"
    "programme) equal to its input.\n";

// Returns 2 so that run can print and leave in one statement; 1 is kept for a run that finished
// but found bad output. The bool helpers ignore the result and return false, and run then returns
// 2 itself without a second message.
int fail(const std::string& message) {
    std::fprintf(stderr, "dvq-bench: %s\n", message.c_str());
    return 2;
}

// A whole decimal number and nothing else.
bool parseInteger(const std::string& text, long& value) {
    // strtol consumes nothing from an empty text and leaves end at the terminator, so without this
    // test an empty text would pass as 0. Ranges are left to the callers.
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return *end == 0;
}

// Modules call this while they are being created and later, so it may not depend on a Subject
// being set up. The rate is returned as an integer, which is exact for 44100.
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
    // The counter's frequency is fixed while the system runs, so it is asked for once and kept.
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
// Counts only the calling thread's CPU time: time spent preempted is left out, and so is work a
// module hands to threads of its own.
double clockSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}
#endif


// What the command line asks for one module.
struct ModuleRequest {
    std::string path, settings;  // settings: what the module is given
    // -1 marks a module that is not a peer. A value of 0 or more gives it a row in the goals table
    // and keeps it from being picked as the first module's own figure there.
    int like = -1;               // the program of the first module it is set to compress like
};

// One instance of a module at one block size and one signal. configure fills it, runChunk adds to
// its flags and its reduction, run appends a figure per chunk, and the tables read it at the end.
// The destructor's body runs before the members are destroyed, so module still holds the library
// while the effect is being closed.
struct Subject {
    ModuleRequest request;
    int block = 512;
    bool silence = false;
    PluginModule module;
    AEffect* effect = nullptr;
    std::string name, programName, shown;  // shown: the parameters set, as the module displays them
    // One chunk of each pin, the module's own: a module that writes into its
    // inputs cannot change what the others are given.
    std::vector<std::vector<float>> inputs, outputs;
    // Appended in chunk order, so index k is chunk k for each subject; the ratios rely on this to
    // pair figures taken next to each other.
    std::vector<double> nsPerFrame;  // one figure per chunk
    dvq::LevelReduction reduction;
    // changed and finite gather over the whole run, the warm-up included: one differing sample
    // sets changed for good, and one bad chunk clears finite for good.
    bool changed = false, finite = true, running = false;

    // Stopped and closed however the run ends, while the module is loaded.
    ~Subject() {
        // No effect exists when loading or creating it failed, and then there is nothing to close.
        if (!effect) return;
        // running is set at the end of configure, so an instance refused over a setting is closed
        // without being stopped. The two calls undo configure's start in reverse order.
        if (running) {
            dispatch(effect, effStopProcess);
            dispatch(effect, effMainsChanged, 0, 0);
        }
        dispatch(effect, effClose);
    }
};

// Splits at commas and keeps empty items, so that a stray comma is reported by whoever reads the
// items: "64,,512" gives "64", "" and "512", and "64," gives "64" and "". An empty text gives no
// items.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// Takes like=PROGRAM out of a module's settings; false when it is malformed.
bool takeLike(const std::string& path, std::string& settings, int& like) {
    // The other items are joined again in their order: "4=0.4,like=1,3=0.3" leaves "4=0.4,3=0.3"
    // and sets like to 1. The module is later given this text and the tables print it.
    std::string kept;
    for (const std::string& item : splitList(settings)) {
        if (item.rfind("like=", 0) == 0) {
            long number = 0;
            // The last condition refuses a second like=, because like is still -1 until the first
            // one has been taken.
            if (!parseInteger(item.substr(5), number) || number < 0 || number > 1000 || like >= 0) {
                fail(path + ": like takes one program number, not '" + item + "'");
                return false;
            }
            like = static_cast<int>(number);
            continue;
        }
        kept += (kept.empty() ? "" : ",") + item;
    }
    settings = kept;
    return true;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One p=PROGRAM or INDEX=VALUE, checked against what the module offers so
// that it is never handed an index or value outside its ranges.
bool applySetting(Subject& s, const std::string& item) {
    // Without an equals sign, substr takes the whole item as the name, and the test below refuses
    // it before the name is used.
    const std::size_t equals = item.find('=');
    const std::string name = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    long number = 0;
    if (equals == std::string::npos) {
        fail(s.request.path + ": setting '" + item + "' is not p=PROGRAM or INDEX=VALUE");
        return false;
    }
    if (name == "p") {
        // Programs count from 0, so a module with 5 programs takes 0 to 4.
        if (!parseInteger(value, number) || number < 0 || number >= s.effect->numPrograms) {
            fail(s.request.path + ": no program " + value + " (it has " + std::to_string(s.effect->numPrograms) + ")");
            return false;
        }
        dispatch(s.effect, effSetProgram, 0, number);
        // Read back straight after the change, so this is the name the module itself gives the
        // program; it stays empty when the settings name no program.
        s.programName = trimmed(dispatchText(s.effect, effGetProgramName));
        return true;
    }
    if (!parseInteger(name, number) || number < 0 || number >= s.effect->numParams) {
        fail(s.request.path + ": no parameter " + name + " (it has " + std::to_string(s.effect->numParams) + ")");
        return false;
    }
    char* end = nullptr;
    const float normalized = std::strtof(value.c_str(), &end);
    // strtof turns an empty text into 0 with end at the terminator, so emptiness is tested
    // separately. The range is written as a negated "inside" test because "nan" parses as a number
    // and would slip past a pair of "outside" comparisons.
    if (value.empty() || *end != 0 || !(normalized >= 0.0f && normalized <= 1.0f)) {
        fail(s.request.path + ": parameter " + name + " takes a value from 0 to 1, not '" + value + "'");
        return false;
    }
    s.effect->setParameter(s.effect, static_cast<VstInt32>(number), normalized);
    return true;
}

// The parameters the settings name, as the module shows them once all are set.
std::string shownParameters(Subject& s) {
    // Reads the parameters back after the whole list has been applied, so a program or parameter
    // set later in the list shows in the result. The names were checked by applySetting, which is
    // why atoi is enough here.
    std::string shown;
    for (const std::string& item : splitList(s.request.settings)) {
        const std::string name = item.substr(0, item.find('='));
        if (name == "p") continue;
        const VstInt32 index = std::atoi(name.c_str());
        std::string label = trimmed(dispatchText(s.effect, effGetParamLabel, index));
        // Name, display and label are joined with single spaces; the outer trim below removes the
        // space left over when the module returns an empty name or display.
        std::string text = trimmed(dispatchText(s.effect, effGetParamName, index)) + " " +
                           trimmed(dispatchText(s.effect, effGetParamDisplay, index)) + (label.empty() ? "" : " ") + label;
        shown += (shown.empty() ? "" : ", ") + trimmed(text);
    }
    if (!s.programName.empty()) shown = "\"" + s.programName + "\"" + (shown.empty() ? "" : ", ") + shown;
    return shown.empty() ? "its defaults" : shown;
}

// Takes a subject from its request to running, in the order open, settings, rate, block size,
// switch on, start. On failure the message has been printed and the Subject's destructor cleans up
// whatever was reached. chunk has to be the frame count later passed to runChunk, because the pin
// buffers are given that size here.
bool configure(Subject& s, int chunk) {
    if (!s.module.load(s.request.path)) {
        fail(s.module.error());
        return false;
    }
    s.effect = s.module.createInstance(host);
    // At least one output is needed for there to be something to check, and the upper limits
    // protect the fixed pointer arrays in runChunk.
    if (!s.effect || s.effect->numOutputs < 1 || s.effect->numInputs > kMaxChannels ||
        s.effect->numOutputs > kMaxChannels || !s.effect->processReplacing) {
        fail(s.request.path + " gave no usable effect instance");
        return false;
    }
    dispatch(s.effect, effOpen);
    // Applied in the order written, so a program and a parameter can influence each other:
    // "p=1,4=0.4" changes parameter 4 after program 1 is chosen.
    for (const std::string& item : splitList(s.request.settings)) {
        if (!applySetting(s, item)) return false;
    }
    // The name the module reports is also what peerGoal compares, letter for letter; a module that
    // reports none goes by its path and so matches no entry there.
    const std::string name = dispatchText(s.effect, effGetEffectName);
    s.name = name.empty() ? s.request.path : name;
    s.shown = shownParameters(s);
    dispatch(s.effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kSampleRate));
    dispatch(s.effect, effSetBlockSize, 0, s.block);
    dispatch(s.effect, effMainsChanged, 0, 1);
    dispatch(s.effect, effStartProcess);
    s.running = true;
    // Two input buffers at the least, because runChunk copies left and right into the first two
    // whatever the module declares.
    s.inputs.assign(std::max(2, s.effect->numInputs), std::vector<float>(chunk, 0.0f));
    s.outputs.assign(s.effect->numOutputs, std::vector<float>(chunk, 0.0f));
    return true;
}

// One chunk through one module; returns the time its calls took. Filling
// the pins and checking and measuring the outputs happen outside the timing.
double runChunk(Subject& s, const float* left, const float* right, int frames, bool timed) {
    // frames has to be a whole multiple of the subject's block: the loop below passes full blocks
    // and would run past the buffers on a remainder. The inputs are filled again for every chunk,
    // since a module may have written into them during the last one.
    std::copy(left, left + frames, s.inputs[0].begin());
    std::copy(right, right + frames, s.inputs[1].begin());
    for (std::size_t c = 2; c < s.inputs.size(); ++c) std::fill(s.inputs[c].begin(), s.inputs[c].end(), 0.0f);
    for (auto& output : s.outputs) std::fill(output.begin(), output.end(), NAN);  // unwritten shows
    float* in[kMaxChannels] = {};
    float* out[kMaxChannels] = {};
    const int ins = static_cast<int>(s.inputs.size()), outs = static_cast<int>(s.outputs.size());
    const int block = s.block;

    // Between the two clock reads there is only the setting of pointers and the module's calls, so
    // the figure holds little besides the module's work.
    const double started = clockSeconds();
    for (int done = 0; done < frames; done += block) {
        for (int c = 0; c < ins; ++c) in[c] = s.inputs[c].data() + done;
        for (int c = 0; c < outs; ++c) out[c] = s.outputs[c].data() + done;
        s.effect->processReplacing(s.effect, in, out, block);
    }
    const double spent = clockSeconds() - started;

    const float* given[2] = {left, right};
    // Left and right are compared with the first two outputs; further outputs are neither checked
    // nor measured, and a module with one output gets no reduction figure.
    const int measured = std::min(2, outs);
    bool finite = true;
    for (int c = 0; c < measured; ++c) {
        const float* output = s.outputs[c].data();
        for (int i = 0; i < frames; ++i) {
            if (!std::isfinite(output[i])) finite = false;
            // A sample left at NAN differs from its input too, so an unwritten output sets changed
            // as well. That is why noteOf looks at finite first.
            if (output[i] != given[c][i]) s.changed = true;
        }
    }
    s.finite = s.finite && finite;
    // The warm-up repeats chunk 0 and would count it twice, silence has no level to reduce, and a
    // chunk with a sample that is not finite would spoil the sums.
    if (timed && finite && measured == 2 && !s.silence) {
        const float* written[2] = {s.outputs[0].data(), s.outputs[1].data()};
        s.reduction.add(given, written, 2, frames);
    }
    return spent;
}

// On Windows "Z:" before a path is its drive, not the start of SETTINGS.
std::size_t driveLetterLength(const std::string& arg) {
#if defined(_WIN32)
    // The search for the colon starts after the drive: in "Z:\a.dll:p=1" it begins at index 2 and
    // finds the one at index 8, so the path stays whole.
    const bool drive = arg.size() >= 2 && arg[1] == ':' &&
                       ((arg[0] >= 'A' && arg[0] <= 'Z') || (arg[0] >= 'a' && arg[0] <= 'z'));
    return drive ? 2 : 0;
#else
    (void)arg;
    return 0;
#endif
}

// pattern must take exactly one double. NAN and infinity become "-", which lets callers pass NAN
// for a figure that does not exist.
std::string format(const char* pattern, double value) {
    if (!std::isfinite(value)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A table as Markdown or as aligned text columns.
void printTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                bool markdown) {
    if (markdown) {
        std::string line = "|", rule = "|";
        for (const auto& cell : header) line += " " + cell + " |", rule += "---|";
        std::printf("%s\n%s\n", line.c_str(), rule.c_str());
        for (const auto& row : rows) {
            line = "|";
            for (const auto& cell : row) line += " " + cell + " |";
            std::printf("%s\n", line.c_str());
        }
        std::printf("\n");
        return;
    }
    // Each column is as wide as its longest cell, header included, so the padding further down can
    // only lengthen a cell and never cuts it.
    std::vector<std::size_t> width(header.size(), 0);
    for (std::size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) width[c] = std::max(width[c], row[c].size());
    auto print = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            std::string cell = row[c];
            // The last cell is not padded, which keeps spaces off the end of the line.
            if (c + 1 < row.size()) cell.resize(width[c], ' ');
            line += (c ? "  " : "") + cell;
        }
        std::printf("%s\n", line.c_str());
    };
    print(header);
    for (const auto& row : rows) print(row);
    std::printf("\n");
}

void heading(const std::string& text, bool markdown) {
    // The text goes in as an argument, so a percent sign in it is printed as it is.
    std::printf(markdown ? "### %s\n\n" : "== %s\n", text.c_str());
}

// Reads, for example, "Peaks Delight" (p=1), or just the settings when no program was chosen.
std::string programLabel(const Subject& s) {
    return s.programName.empty() ? s.request.settings : "\"" + s.programName + "\" (" + s.request.settings + ")";
}

// The goals the project sets itself against the peers, by the peer's name
// and the program it is set to compress like; 0 when it sets none.
double peerGoal(const std::string& peer, int like) {
    struct Goal {
        const char* peer;
        int like;
        double most;
    };
    static const Goal goals[] = {{"ZamCompX2", 1, 0.85}, {"Compressor Stereo", 1, 0.85}, {"Compressor Stereo", 3, 1.1}};
    // Both the name and the program have to match, as the same peer may have a different limit for
    // another program.
    for (const Goal& g : goals)
        if (peer == g.peer && like == g.like) return g.most;
    return 0.0;
}
// Upper limits on ratios. The target texts in run spell these numbers out again, so the two have
// to change together.
constexpr double kBoundGoal = 1.2, kBlockGoal = 1.05, kSilenceGoal = 0.05;

// Builds one row for the goals table. The verdict is taken from the unrounded figure: NAN gives
// "-", then a limit of 0 gives "no goal", and only after that are the two compared.
std::vector<std::string> goalRow(const std::string& what, double most, const std::string& target, double measured,
                                 const std::string& detail = "") {
    const std::string met = !std::isfinite(measured) ? "-" : most <= 0.0 ? "no goal" : measured <= most ? "met" : "not met";
    // Small ratios with a third digit, so that a figure shown at its target is never "not met".
    return {what, target, format(measured < 0.1 ? "%.3f" : "%.2f", measured) + detail, met};
}

int run(int argc, char** argv) {
    std::vector<int> blocks;
    int seconds = 30;
    long number = 0;
    bool programme = true, silence = false, markdown = false;
    std::map<int, double> bounds;
    // Starting at 1000 keeps these values apart from the characters getopt_long returns, such as
    // 'h', '?' and ':'.
    enum { kBlock = 1000, kSeconds, kSignal, kBound, kMarkdown, kVersion };
    const option longOptions[] = {{"block", required_argument, nullptr, kBlock},
                                  {"seconds", required_argument, nullptr, kSeconds},
                                  {"signal", required_argument, nullptr, kSignal},
                                  {"bound", required_argument, nullptr, kBound},
                                  {"markdown", no_argument, nullptr, kMarkdown},
                                  {"help", no_argument, nullptr, 'h'},
                                  {"version", no_argument, nullptr, kVersion},
                                  {nullptr, 0, nullptr, 0}};
    // getopt's own messages are switched off; with the leading colon in ":h" a missing argument
    // comes back as ':' and an unknown option as '?', and both reach the default case.
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1;) {
        switch (c) {
            case kBlock: {
                const std::vector<std::string> items = splitList(optarg);
                if (items.empty()) return fail("--block takes 1 to 65536");
                for (const std::string& item : items) {
                    if (!parseInteger(item, number) || number < 1 || number > kMaxBlock)
                        return fail("--block takes 1 to 65536, not '" + item + "'");
                    // The tables pick subjects by block size, so a size given twice would list its
                    // subjects twice in each of two tables.
                    if (std::find(blocks.begin(), blocks.end(), number) != blocks.end())
                        return fail("--block " + item + " is given twice");
                    blocks.push_back(static_cast<int>(number));
                }
                break;
            }
            case kSeconds:
                if (!parseInteger(optarg, number) || number < 1 || number > kMaxSeconds)
                    return fail("--seconds takes 1 to " + std::to_string(kMaxSeconds));
                // This is the number of chunks, and a chunk may be longer than a second: 30 chunks
                // of 44544 frames last about 30.3 s.
                seconds = static_cast<int>(number);
                break;
            case kSignal: {
                const std::string signal = optarg;
                if (signal != "silence" && signal != "programme" && signal != "both")
                    return fail("--signal takes programme, silence or both");
                // "both" differs from each of the other two words, so both flags come out true.
                programme = signal != "silence";
                silence = signal != "programme";
                break;
            }
            case kBound: {
                const std::string text = optarg;
                const std::size_t equals = text.find('=');
                char* end = nullptr;
                const double ns = equals == std::string::npos ? 0.0 : std::strtod(text.c_str() + equals + 1, &end);
                // The test for a missing equals sign comes first because end is still null in that
                // case and *end must not be read. An empty number gives 0, which the range
                // refuses, as it does "nan".
                if (equals == std::string::npos || !parseInteger(text.substr(0, equals), number) || number < 0 ||
                    *end != 0 || !(ns > 0.0 && ns < 1e6))
                    return fail("--bound takes PROGRAM=NS, e.g. 1=27.5, not '" + text + "'");
                // Kept by program number, so a later --bound for the same program replaces the
                // earlier one and the goals come out in program order.
                bounds[static_cast<int>(number)] = ns;
                break;
            }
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
    if (blocks.empty()) blocks.push_back(512);

    std::vector<ModuleRequest> requests;
    for (int i = optind; i < argc; ++i) {
        const std::string arg = argv[i];
        // The first colon after any drive letter splits path and settings. "a.so:" and "a.so" both
        // leave the settings empty, and the module then runs as it comes.
        const std::size_t colon = arg.find(':', driveLetterLength(arg));
        if (colon == 0 || arg.empty()) return fail("the module path is empty in '" + arg + "'");
        ModuleRequest request;
        request.path = modulePathArgument(arg.substr(0, colon));
        if (colon != std::string::npos) request.settings = arg.substr(colon + 1);
        if (!takeLike(request.path, request.settings, request.like)) return 2;
        requests.push_back(request);
    }
    if (requests.empty()) requests.push_back({defaultModulePath(), kDefaultSettings, -1});

    // The same frames for every block size where a common chunk is short
    // enough; otherwise each block size's own whole number of blocks.
    const long common = dvq::commonChunkFrames(blocks, kSecondFrames, kMaxCommonChunk);
    auto chunkOf = [&](int block) {
        // Rounds one second up to whole blocks. For 512 that is 44611 / 512 = 87 blocks or 44544
        // frames; for 65536 it is a single block. The pin buffers, the offsets into the programme
        // and the ns figures all use this length, so it must come out the same on each call.
        return common ? static_cast<int>(common) : (kSecondFrames + block - 1) / block * block;
    };

    // Subjects by block size, then signal, then module: the tables' order.
    std::vector<std::unique_ptr<Subject>> subjects;
    for (const int block : blocks) {
        for (const bool silent : {false, true}) {
            // Skips the signal that was not asked for.
            if (silent ? !silence : !programme) continue;
            for (const ModuleRequest& request : requests) {
                // Held by pointer, so a Subject stays in place while the list grows and the plain
                // pointers taken for the tables remain good until run returns.
                auto s = std::make_unique<Subject>();
                s->request = request;
                s->block = block;
                s->silence = silent;
                // configure has already said what went wrong; returning destroys the subjects set
                // up so far, which closes their instances.
                if (!configure(*s, chunkOf(block))) return 2;
                subjects.push_back(std::move(s));
            }
        }
    }

    std::map<int, std::vector<float>> lefts, rights;
    std::vector<float> zeros;
    for (const int block : blocks) {
        const int chunk = chunkOf(block);
        // The programme is stored by chunk length, so block sizes that share a length also share
        // one copy and are given the same frames.
        if (lefts.count(chunk)) continue;
        // The product fits an int: 3600 chunks of 176400 frames, the cap on a common chunk, are
        // 635,040,000 frames.
        dvq::benchProgramme(seconds * chunk, !programme, lefts[chunk], rights[chunk]);
        // One run of zeros serves all silent subjects, so it grows to the longest programme
        // needed.
        zeros.resize(std::max(zeros.size(), static_cast<std::size_t>(seconds) * chunk), 0.0f);
    }
    // Runs chunk k of one subject and returns nanoseconds per stereo frame: 1 ms for a chunk of
    // 44544 frames is about 22.4 ns. k has to stay below seconds, the number of chunks the buffers
    // hold.
    auto turn = [&](Subject& s, int k, bool timed) {
        const int chunk = chunkOf(s.block);
        const std::size_t start = static_cast<std::size_t>(k) * chunk;
        const float* left = s.silence ? zeros.data() : lefts[chunk].data();
        const float* right = s.silence ? zeros.data() : rights[chunk].data();
        // This register belongs to the thread that all modules share, so a mode one module leaves
        // behind would otherwise change the speed and the output of the next.
        _mm_setcsr(0x1F80);  // the default control state: some modules switch flush-to-zero on
        return runChunk(s, left + start, right + start, chunk, timed) * 1e9 / chunk;
    };
    const int n = static_cast<int>(subjects.size());
    // A first pass settles each module's state and warms its code and data.
    for (const dvq::ChunkTurn& t : dvq::interleavedOrder(1, n)) turn(*subjects[t.subject], 0, false);
    for (const dvq::ChunkTurn& t : dvq::interleavedOrder(seconds, n))
        subjects[t.subject]->nsPerFrame.push_back(turn(*subjects[t.subject], t.chunk, true));

    int status = 0;
    // A silent subject is not blamed for output equal to its input, because silence in and silence
    // out is a proper result.
    auto noteOf = [&](const Subject& s) -> std::string {
        if (!s.finite) return " (output not finite or not written)";
        if (!s.changed && !s.silence) return " (output equals input)";
        return "";
    };
    for (const int block : blocks) {
        const Subject* first = nullptr;
        std::vector<std::vector<std::string>> rows;
        for (const auto& s : subjects) {
            if (s->block != block) continue;
            // The base of the ratio column is the first subject at this block size: the first
            // module on the programme, or on silence when only silence runs. With both signals,
            // the silent rows are therefore also measured against the programme.
            if (!first) first = s.get();
            const double ns = dvq::median(s->nsPerFrame);
            const std::string note = noteOf(*s);
            if (!note.empty()) status = 1;
            // The realtime factor is the time one frame lasts, about 22676 ns, over the time it
            // costs: 25 ns per frame gives 907.
            rows.push_back({s->name + (s->silence ? ", settled silence" : ""),
                            s->request.settings.empty() ? "-" : s->request.settings, format("%.1f", ns),
                            format("%.0f", 1e9 / kSampleRate / ns),
                            format("%.2f", dvq::medianChunkRatio(s->nsPerFrame, first->nsPerFrame)) + note});
        }
        heading("Block " + std::to_string(block), markdown);
        if (!markdown)
            std::printf("%d chunks of %d frames at 44.1 kHz, interleaved with the other block sizes\n", seconds,
                        chunkOf(block));
        printTable({"module", "settings", "ns per stereo frame", "realtime factor", "ratio"}, rows, markdown);
    }

    // The goals at block 512 where it ran, else at the first block size.
    const int goalBlock = std::find(blocks.begin(), blocks.end(), 512) != blocks.end() ? 512 : blocks.front();
    // Returns the first subject in table order that fits, or null when that combination was not
    // run; the goal rows are left out in that case.
    auto find = [&](int block, bool silent, auto&& wanted) -> const Subject* {
        for (const auto& s : subjects)
            if (s->block == block && s->silence == silent && wanted(*s)) return s.get();
        return nullptr;
    };
    const std::string firstPath = requests.front().path;
    // Finds the first module running exactly one bare program. The settings are compared as text,
    // so "p=1,4=0.5" does not count as program 1, and neither does an entry that carries like=.
    auto oursAt = [&](int block, bool silent, int program) {
        const std::string settings = "p=" + std::to_string(program);
        return find(block, silent, [&](const Subject& s) {
            return s.request.path == firstPath && s.request.like < 0 && s.request.settings == settings;
        });
    };

    if (programme) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& s : subjects) {
            if (s->block != goalBlock || s->silence) continue;
            rows.push_back({s->name, s->request.settings.empty() ? "-" : s->request.settings, s->shown,
                            s->request.like >= 0 ? "p=" + std::to_string(s->request.like) : "-",
                            format("%.1f", s->reduction.measured() ? s->reduction.rmsDecibels() : NAN),
                            format("%.1f", s->reduction.measured() ? s->reduction.medianWindowDecibels() : NAN)});
        }
        heading("Settings and reduction, block " + std::to_string(goalBlock), markdown);
        printTable({"module", "settings", "as the module shows them", "set like", "reduction, RMS dB",
                    "reduction, median of 50 ms, dB"},
                   rows, markdown);
    }

    std::vector<std::vector<std::string>> goals;
    for (const auto& s : subjects) {
        if (s->block != goalBlock || s->silence || s->request.like < 0) continue;
        // The goal needs our figure for the program the peer imitates; without it in this run the
        // peer gets no row.
        const Subject* ours = oursAt(goalBlock, false, s->request.like);
        if (!ours) continue;
        const double most = peerGoal(s->name, s->request.like);
        // Ours over the peer's, so smaller is better: 20 ns against 25 ns in a chunk gives 0.80,
        // which meets a limit of 0.85.
        goals.push_back(goalRow(programLabel(*ours) + " / " + s->name + (s->request.settings.empty() ? "" : " (" + s->request.settings + ")"), most,
                                most > 0.0 ? "at most " + format("%.2f", most) : "-",
                                dvq::medianChunkRatio(ours->nsPerFrame, s->nsPerFrame)));
    }
    for (const auto& [program, ns] : bounds) {
        const Subject* ours = oursAt(goalBlock, false, program);
        if (!ours) continue;
        // The bound is a fixed number with no chunks to pair, so this is a plain median over it:
        // 30 ns against 27.5 prints as "1.09 (30.0 / 27.50)" and meets 1.2.
        const double figure = dvq::median(ours->nsPerFrame);
        goals.push_back(goalRow(programLabel(*ours) + " / its dataflow bound", kBoundGoal, "at most 1.2",
                                figure / ns, " (" + format("%.1f", figure) + " / " + format("%.2f", ns) + ")"));
    }
    for (const auto& s : subjects) {
        if (s->block != goalBlock || s->silence || s->request.path != firstPath || s->request.like >= 0) continue;
        // Leaves the entries set to one program and nothing else, so the number can be read from
        // the third character on.
        if (s->request.settings.rfind("p=", 0) != 0 || s->request.settings.find(',') != std::string::npos) continue;
        const int program = std::atoi(s->request.settings.c_str() + 2);
        // The row is about blocks of 64 against 512, so both sizes have to be in the run.
        if (goalBlock == 512) {
            if (const Subject* short64 = oursAt(64, false, program))
                goals.push_back(goalRow(programLabel(*s) + ", block 64 / block 512", kBlockGoal, "at most 1.05",
                                        dvq::medianChunkRatio(short64->nsPerFrame, s->nsPerFrame)));
        }
        // Present only when both signals ran, as it sets the silent instance against the one
        // playing the programme.
        if (const Subject* quiet = oursAt(goalBlock, true, program))
            goals.push_back(goalRow(programLabel(*s) + ", settled silence / programme", kSilenceGoal,
                                    "well under 0.1 (at most 0.05)",
                                    dvq::medianChunkRatio(quiet->nsPerFrame, s->nsPerFrame)));
    }
    if (!goals.empty()) {
        heading("Goals, block " + std::to_string(goalBlock), markdown);
        printTable({"goal", "target", "measured", "met"}, goals, markdown);
    }
    // Output may still be buffered here, so a full disk or a closed pipe can show up as late as
    // this flush; it then yields 2 in place of the status.
    return std::fflush(stdout) == 0 ? status : fail("cannot write the table");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Catches, for one, a failed allocation for a long programme. The subjects are destroyed
        // on the way out of run, so their instances are closed before the message is printed.
        return run(argc, argv);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
