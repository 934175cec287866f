// dvq-dataflow-bound: a lower bound on the time per stereo frame of the gain
// recursion on this machine, beside what the engine really costs. Each
// sample's state waits for the previous sample's, so a channel needs at
// least the length of its dependency chain: the instruction latencies along
// the operations its samples' taken paths need. The two channels' chains
// are independent and overlap, so the bound per frame is the longer chain
// over the number of frames. The replay that measures the chains must compute
// every double computeChannelGain computes, bit for bit, on every sample of
// every program asked for, or the tool names the first difference and exits 1
// without a bound.
#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "bench_programme.h"
#include "engine/dynamics_engine.h"
#include "engine/sample_kernels.h"
#include "engine_cost.h"
#include "instruction_latency.h"
#include "model_check.h"
#include "plugin/program_bank.h"
#include "program_settings.h"
#include "timed_recursion.h"

namespace {

using namespace dvq;

constexpr int kMaxSeconds = 3600;  // the programme is held in memory whole
constexpr int kFramesPerSecond = static_cast<int>(kBenchSampleRate);
// "Peaks Delight" (Comp alone) and "Hard n Dry" (Boost and gate on).
const std::vector<int> kDefaultPrograms = {1, 3};

// The defaults and ranges are written out by hand here: they must follow kDefaultPrograms,
// kMaxSeconds, kNumPrograms and the initial values of seconds and block in run().
const char kUsage[] =
    "usage: dvq-dataflow-bound [options]\n"
    "Measures this machine's instruction latencies, replays the gain recursion on\n"
    "the benchmark programme with them and prints the dependency chain's bound\n"
    "per stereo frame beside the measured cost of the engine and of its gain\n"
    "computer. Exits 1 when any intermediate of the replay differs from\n"
    "computeChannelGain's.\n"
    "  --program N     factory program 0 to 9, repeatable (default 1 and 3)\n"
    "  --seconds N     length of the programme, 1 to 3600 (default 30)\n"
    "  --block N       frames per processReplacing call (default 512)\n"
    "  --markdown      print the tables as Markdown\n"
    "  -h, --help      print this text\n"
    "      --version   print the version\n";

// Returns the exit status for usage and runtime errors, so that callers can write return
// fail(...). It is 2, to stay distinct from the 1 that means a replay differed.
int fail(const std::string& message) {
    std::fprintf(stderr, "dvq-dataflow-bound: %s\n", message.c_str());
    return 2;
}

// Accepts a decimal number that fills the whole text and lies in low to high. The empty text is
// refused first, because strtol would read nothing, leave end at the terminator and pass it as 0.
// "12x" fails because end stops at the x. A number too long for a long comes back as LONG_MAX or
// LONG_MIN, which the ranges used here refuse. value is overwritten even when the result is false.
bool parseInteger(const char* text, long low, long high, long& value) {
    if (*text == 0) return false;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *end == 0 && value >= low && value <= high;
}

// As the engine's block processing gives its detectors the input.
void flushTinySamples(std::vector<float>& samples) {
    for (float& x : samples) x = flushTinySample(x);
}

// An empty whole gives 0 instead of a division by zero. The 100.0 comes first to make the
// arithmetic floating point: 1 of 4 gives 25, not 0.
double percent(long part, long whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

// Filled in two passes by run(): everything but cost while the replays are checked, then cost once
// all programs have passed. replays[0] is the left channel and replays[1] the right.
struct ProgramResult {
    int program;
    std::string name, controls;
    ChannelReplay replays[2];
    double bound = 0.0;  // ns per stereo frame
    MeasuredCost cost;
};

// l.cycle is the yardstick for both the clock rate and the cycle counts: at 0.25 ns a cycle the
// clock prints as 4.00 GHz, and a latency of 1 ns as 4.0 cycles.
void printLatencies(const InstructionLatencies& l, bool markdown) {
    const std::pair<const char*, double> rows[] = {
        {"addsd, subsd", l.add},   {"mulsd", l.mul},           {"divsd", l.div},
        {"sqrtsd", l.sqrt},        {"minsd, maxsd", l.minMax}, {"andpd (abs)", l.abs},
        {"cvtsd2ss + cvtss2sd", l.floatRoundTrip},
    };
    if (markdown)
        std::printf("| instruction | latency, ns | cycles at %.2f GHz |\n|---|---|---|\n", 1.0 / l.cycle);
    else
        std::printf("clock      %.2f GHz (%.3f ns per dependent integer add)\n%-22s %8s %8s\n", 1.0 / l.cycle,
                    l.cycle, "latency", "ns", "cycles");
    for (const auto& [name, ns] : rows) {
        if (markdown)
            std::printf("| %s | %.2f | %.1f |\n", name, ns, ns / l.cycle);
        else
            std::printf("  %-20s %8.3f %8.1f\n", name, ns, ns / l.cycle);
    }
    std::printf("\n");
}

// Rows of the sample mix: a name and a count out of each channel's samples.
struct MixRow {
    const char* name;
    // A pointer to member, so one row serves either channel: left.*row.count and right.*row.count
    // read the same counter from two mixes.
    long SampleMix::*count;
};
// The table printer pads names to 32 characters, so a longer one pushes its percentages out of
// line.
const MixRow kMixRows[] = {
    {"falling (no transient detector)", &SampleMix::falling},
    {"release at gain 1 (U = 1)", &SampleMix::releaseAtUnitGain},
    {"release with hold weight 0", &SampleMix::releaseWithoutHold},
    {"above threshold (K = 1 / BE)", &SampleMix::aboveThreshold},
    {"V = 1 (no square root)", &SampleMix::unitTarget},
    {"rising at gain 1 (r = tf)", &SampleMix::transientUnitGain},
    {"rising with q > 1 (1 / q)", &SampleMix::transientSteep},
    {"transient weight rising", &SampleMix::transientRise},
    {"target taken as the gain", &SampleMix::targetTaken},
};
// Indexed like SampleMix::pathSamples and pathChain, first by falling (0 or 1) and then by
// envelope step, so the names must keep the order of the step values.
const char* const kPathNames[2][kEnvelopeSteps] = {
    {"rising, envelope still", "rising, attack", "rising, release"},
    {"falling, envelope still", "falling, attack", "falling, release"},
};

// Prints one program's full report as plain text. It expects the replays, the bound and the cost
// to be filled in already.
void printProgram(const ProgramResult& r, const InstructionLatencies& l, int block) {
    const SampleMix& left = r.replays[0].mix;
    const SampleMix& right = r.replays[1].mix;
    std::printf("program %d \"%s\": %s\n", r.program, r.name.c_str(), r.controls.c_str());
    // Nothing is tested here: the sentence holds because run() returns before any report when a
    // channel's replay differs. One count serves both channels, since both are replayed over the
    // same number of frames.
    std::printf("  replay   every intermediate equal to computeChannelGain's bit for bit, %ld samples a channel\n",
                left.samples);
    std::printf("  %-34s %8s %8s\n", "samples", "left", "right");
    for (const MixRow& row : kMixRows)
        std::printf("    %-32s %7.1f%% %7.1f%%\n", row.name, percent(left.*row.count, left.samples),
                    percent(right.*row.count, right.samples));
    std::printf("  %-34s %17s %17s\n", "chain by path: samples, ns each", "left", "right");
    for (int falling = 0; falling < 2; ++falling) {
        for (int step = 0; step < kEnvelopeSteps; ++step) {
            std::printf("    %-32s", kPathNames[falling][step]);
            for (const SampleMix* mix : {&left, &right}) {
                const long n = mix->pathSamples[falling][step];
                // The second figure is the mean chain time of a sample on this path: 500 ns over
                // 200 samples prints 2.50. A path that no sample took prints 0 instead of dividing
                // by zero.
                std::printf(" %7.1f%% %8.2f", percent(n, mix->samples), n ? mix->pathChain[falling][step] / n : 0.0);
            }
            std::printf("\n");
        }
    }
    // These are totals over the whole signal, while the bound below is the larger of the two
    // divided by the frames.
    std::printf("  chain    left %.0f ns, right %.0f ns\n", r.replays[0].chain, r.replays[1].chain);
    std::printf("  bound    %.2f ns per stereo frame (%.1f cycles)\n", r.bound, r.bound / l.cycle);
    // The ratio tells how far the engine is from the bound: 12 ns against a bound of 8 prints 1.50
    // x.
    std::printf("  engine   %.2f ns per stereo frame at block %d, %.2f x the bound\n", r.cost.engine, block,
                r.cost.engine / r.bound);
    std::printf("  gains    %.2f ns per stereo frame (computeStereoGains), %.2f x the bound\n\n", r.cost.gainComputer,
                r.cost.gainComputer / r.bound);
}

// Prints one row per program in the order asked for. The Markdown form adds a second table with
// the sample mix, which the plain form leaves out because printProgram has already shown it for
// each channel.
void printSummary(const std::vector<ProgramResult>& results, bool markdown) {
    if (markdown) {
        std::printf("| program | bound, ns per stereo frame | engine, ns | engine / bound | gain computer, ns | "
                    "gain computer / bound |\n|---|---|---|---|---|---|\n");
        for (const ProgramResult& r : results)
            std::printf("| %d %s | %.2f | %.2f | %.2f | %.2f | %.2f |\n", r.program, r.name.c_str(), r.bound,
                        r.cost.engine, r.cost.engine / r.bound, r.cost.gainComputer, r.cost.gainComputer / r.bound);
        std::printf("\n| program | falling | release | release at gain 1 | above threshold | V = 1 | "
                    "rising at gain 1 | target taken |\n|---|---|---|---|---|---|---|---|\n");
        for (const ProgramResult& r : results) {
            // Both channels together.
            auto share = [&](long SampleMix::*count) {
                // Counts are added before dividing, so the share is of all samples of both
                // channels: 10 of 100 on the left and 30 of 100 on the right give 20 %.
                return percent(r.replays[0].mix.*count + r.replays[1].mix.*count,
                               r.replays[0].mix.samples + r.replays[1].mix.samples);
            };
            // The release share is built from the path counts, summing the release step over
            // rising and falling samples in both channels.
            long release = 0;
            for (const ChannelReplay& replay : r.replays)
                for (int falling = 0; falling < 2; ++falling)
                    release += replay.mix.pathSamples[falling][kEnvelopeRelease];
            std::printf("| %d %s | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% |\n", r.program,
                        r.name.c_str(), share(&SampleMix::falling),
                        percent(release, r.replays[0].mix.samples + r.replays[1].mix.samples),
                        share(&SampleMix::releaseAtUnitGain), share(&SampleMix::aboveThreshold),
                        share(&SampleMix::unitTarget), share(&SampleMix::transientUnitGain),
                        share(&SampleMix::targetTaken));
        }
        return;
    }
    std::printf("%-22s %10s %10s %8s %10s %8s   (ns per stereo frame)\n", "program", "bound", "engine", "ratio",
                "gains", "ratio");
    // The joined string is a temporary that lives until the printf call has returned, so its
    // c_str() stays valid for the call.
    for (const ProgramResult& r : results)
        std::printf("%-22s %10.2f %10.2f %8.2f %10.2f %8.2f\n", (std::to_string(r.program) + " " + r.name).c_str(),
                    r.bound, r.cost.engine, r.cost.engine / r.bound, r.cost.gainComputer,
                    r.cost.gainComputer / r.bound);
}

// Reads the options, measures the latencies, makes the signal, replays and checks every program,
// and only then times the engine and prints the results. Returns 0 on success, 1 when a replay
// differs and 2 on a usage or output error.
int run(int argc, char** argv) {
    int seconds = 30, block = 512;
    bool markdown = false;
    std::vector<int> programs;
    long number = 0;
    // Values from 1000 up cannot collide with the characters getopt_long returns itself, such as
    // 'h', '?' and ':'.
    enum { kProgram = 1000, kSeconds, kBlock, kMarkdown, kVersion };
    const option longOptions[] = {{"program", required_argument, nullptr, kProgram},
                                  {"seconds", required_argument, nullptr, kSeconds},
                                  {"block", required_argument, nullptr, kBlock},
                                  {"markdown", no_argument, nullptr, kMarkdown},
                                  {"help", no_argument, nullptr, 'h'},
                                  {"version", no_argument, nullptr, kVersion},
                                  {nullptr, 0, nullptr, 0}};
    // With opterr at 0 and the leading colon in ":h", getopt_long prints nothing of its own. An
    // unknown option returns '?' and a missing argument ':', and both reach the default case.
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1;) {
        switch (c) {
            case kProgram:
                if (!parseInteger(optarg, 0, kNumPrograms - 1, number))
                    return fail("--program takes 0 to " + std::to_string(kNumPrograms - 1));
                // Programs keep the order given, and one named twice is replayed and reported
                // twice.
                programs.push_back(static_cast<int>(number));
                break;
            case kSeconds:
                if (!parseInteger(optarg, 1, kMaxSeconds, number))
                    return fail("--seconds takes 1 to " + std::to_string(kMaxSeconds));
                seconds = static_cast<int>(number);
                break;
            case kBlock:
                if (!parseInteger(optarg, 1, 65536, number)) return fail("--block takes 1 to 65536");
                block = static_cast<int>(number);
                break;
            case kMarkdown:
                markdown = true;
                break;
            case 'h':
                std::fputs(kUsage, stdout);
                return 0;
            case kVersion:
                std::printf("dvq-dataflow-bound %s\n", DVQ_VERSION);
                return 0;
            default:
                return fail("unknown or incomplete option (see --help)");
        }
    }
    // Once the options are used up, optind stands at the first argument that is not one, and the
    // tool takes none.
    if (optind < argc) return fail(std::string("unexpected argument '") + argv[optind] + "' (see --help)");
    // The defaults stand in only when no --program was given: --program 5 runs 5 alone, not 5
    // besides 1 and 3.
    if (programs.empty()) programs = kDefaultPrograms;

    // Measured once, so the bounds of all programs rest on the same latencies and can be compared.
    const InstructionLatencies latencies = measureInstructionLatencies();
    // At 3600 seconds this is 158,760,000 frames, well within an int. Raising kMaxSeconds needs
    // that checked again.
    const int frames = seconds * kFramesPerSecond;
    std::vector<float> left, right;
    benchProgramme(frames, false, left, right);
    // Flushed in place before anything reads them, so the replays and the timed engine runs get
    // the same samples.
    flushTinySamples(left);
    flushTinySamples(right);

    if (!markdown) {
        std::printf("signal     %d s of the benchmark programme at 44.1 kHz, block %d\n", seconds, block);
        printLatencies(latencies, false);
    }
    // Every program's replay is checked before any bound is printed.
    std::vector<ProgramResult> results;
    for (const int program : programs) {
        ProgramResult r;
        r.program = program;
        r.name = listedFactoryProgramName(program);
        // A new engine for each program, so no setting carries over from the one before. It stays
        // in scope through both channels' replays, as the check holds the controls by reference.
        DynamicsEngine engine;
        applyFactoryProgram(engine, program);
        const EngineControls& controls = engine.engineControls();
        r.controls = describeControls(controls);
        const std::vector<float>* channels[2] = {&left, &right};
        for (int c = 0; c < 2; ++c) {
            CheckedReplay checked =
                checkedReplay(channels[c]->data(), frames, controls, engine.rateFactor(), latencies);
            if (!checked.difference.empty()) {
                // Flushing first puts the header already printed ahead of the error when both
                // streams go to the same place. The return drops the results of earlier programs
                // too, so no bound appears at all.
                std::fflush(stdout);
                std::fprintf(stderr, "dvq-dataflow-bound: program %d, %s channel: the replay differs: %s\n", program,
                             c == 0 ? "left" : "right", checked.difference.c_str());
                return 1;
            }
            r.replays[c] = std::move(checked.replay);
        }
        // The channels' chains overlap in time, so the longer one decides and they are not added.
        // Over 30 s, or 1,323,000 frames, chains of 12,000,000 ns and 13,230,000 ns give 10 ns per
        // frame.
        r.bound = std::max(r.replays[0].chain, r.replays[1].chain) / frames;
        results.push_back(std::move(r));
    }
    for (ProgramResult& r : results) {
        // measureCost sets up an engine of its own from the program number, so nothing is left
        // over here from the replays.
        r.cost = measureCost(r.program, left, right, block);
        if (!markdown) printProgram(r, latencies, block);
    }
    // The plain report shows the latencies before the replays, the Markdown one only here, so a
    // differing replay leaves no Markdown output behind.
    if (markdown) printLatencies(latencies, true);
    printSummary(results, markdown);
    // Output is buffered, so a failed write, as on a full disk, may show only at this flush. It
    // then exits with 2 instead of passing off a cut report as complete.
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write the report");
}

}  // namespace

// Anything thrown as a std::exception, such as std::bad_alloc for a long programme, ends as a
// message and exit status 2.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
