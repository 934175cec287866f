// dvq-render: runs audio files through a VST 2.4, CLAP or VST 3 module, the built
// Gmk-5804-DVQ by default, as a host would.
#include <getopt.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pending_files.h"
#include "progress.h"
#include "render_job.h"
#include "render_report.h"

#ifndef DVQ_VERSION
// Used when the build passes no DVQ_VERSION of its own, so that --version still has something to
// print.
#define DVQ_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;

// Goes to stdout with status 0 for --help, and to stderr with status 2 when no files are given.
// The ranges and option letters are spelled out again in main(), in longOptions and the short
// option string, so a changed option has to be edited in each of these places.
const char kUsage[] =
    "usage: dvq-render [options] IN OUT\n"
    "       dvq-render [options] -o DIR IN...\n"
    "       dvq-render --demo [-o DIR] [options]\n"
    "       dvq-render --list [--plugin PATH]\n"
    "\n"
    "Runs IN (WAV, AIFF, FLAC, Ogg, MP3, ...; - for standard input) through the\n"
    "plug-in and writes OUT (- for standard output) in the format its extension\n"
    "names, with the input's word length unless --format says otherwise. With\n"
    "-o, every IN is written to DIR under its own name, several at once.\n"
    "\n"
    "  -p, --program N|NAME   factory program by number or name\n"
    "  -s, --set NAME=VALUE   parameter by name or index; VALUE from 0 to 1, a\n"
    "                         reading in the units shown (60%, +6dB) or a word\n"
    "                         (on, off, comp, limit, auto, force, stereo, left,\n"
    "                         right); repeatable\n"
    "  -b, --block N          frames per block (default 512)\n"
    "  -f, --format F         float, pcm16 or pcm24 (default: as the input)\n"
    "  -T, --output-type T    wav, rf64, w64, aiff, au, flac, ogg, opus or mp3,\n"
    "                         for OUT - or the files written into DIR\n"
    "      --no-dither        no TPDF dither when writing 16 or 24 bits\n"
    "  -n, --no-clobber       never overwrite an existing file\n"
    "  -t, --type T           headerless input: s16le, s24le, s32le, f32le, f64le,\n"
    "                         u8, s8 (be for big-endian); with -r and -c\n"
    "  -r, --rate HZ          sample rate of headerless input\n"
    "  -c, --channels N       channels of headerless input (1 or 2)\n"
    "      --plugin PATH      render through another VST 2.4, CLAP or VST 3 module\n"
    "      --plot FILE.png    draw input level, output level and gain reduction\n"
    "  -o, --output-dir DIR   where the files go (several inputs, or --demo)\n"
    "  -j, --jobs N           files rendered at once (default: the core count)\n"
    "      --one-thread       render each file on one thread (by default decoding,\n"
    "                         encoding and the measurements have threads of their\n"
    "                         own while few files are rendered at once)\n"
    "      --true-peak        measure true peak too (slower)\n"
    "      --json             print the figures as JSON (true peak included)\n"
    "      --list             print the module's programs and parameters\n"
    "      --demo             render the built-in demo\n"
    "  -q, --quiet            no progress line\n"
    "  -h, --help             this text\n"
    "  -V, --version          the version\n";

// For mistakes in the command line, hence the pointer to --help; fail() is for trouble met while
// setting up the work. Both return the exit status 2, so a caller can report and leave in one
// return statement.
int usageError(const std::string& message) {
    std::fprintf(stderr, "dvq-render: %s (see --help)\n", message.c_str());
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "dvq-render: %s\n", message.c_str());
    return 2;
}

// Accepts a decimal number only when the whole text is used up: "512" passes, while "512x" leaves
// end on the x and an empty text has no digits, so both fail. A number too large for long comes
// back from strtol as LONG_MAX and is turned down by the high bound. value is overwritten even on
// failure, so callers use it only after true.
bool parseCount(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != 0 && *end == 0 && value >= low && value <= high;
}

// What main() has parsed and run() acts on. Once main() has checked it, inputs holds either the
// files for outputDir, or the single IN whose OUT is in output; it is empty for list and demo.
// jobs stays 0 when -j is not given, which run() takes as the core count.
struct CommandLine {
    RenderSettings settings;
    std::vector<std::string> inputs;
    std::string output, outputDir, plot;
    int jobs = 0;
    bool demo = false, list = false, json = false, quiet = false, oneThread = false;
};

void warn(const std::string& message) { std::fprintf(stderr, "dvq-render: warning: %s\n", message.c_str()); }

// The output file in DIR for an input: its name, with the output type's
// extension when one is given.
std::string outputInFolder(const std::string& folder, const std::string& input, const std::string& type) {
    // Only the last path component is kept and only its last extension is replaced:
    // "takes/mix.v2.wav" with folder "out" and type "flac" becomes "out/mix.v2.flac". Inputs from
    // different folders can therefore end up with the same output, which run() checks for.
    fs::path name = fs::path(input).filename();
    if (!type.empty()) name.replace_extension("." + type);
    return (fs::path(folder) / name).string();
}

// Builds the list of jobs, prepares each one, renders them on a pool of threads and reports once
// all are done. It relies on main() for the number of files: the plain IN OUT case reads inputs[0]
// without testing for it. The result is the process's exit status.
int run(CommandLine& line) {
    // Comes before any job is prepared or thread started, so the handling is in place by the time
    // there is an output to clean up.
    removePendingFilesOnSignals();
    RenderSettings& settings = line.settings;
    if (line.list) return listModule(settings);

    std::vector<std::unique_ptr<RenderJob>> jobs;
    // Depends on -o and not on the number of inputs, so one file given with -o is also reported
    // with a summary line and a total. In a demo, -o only says where the demo's files go.
    const bool severalFiles = !line.outputDir.empty() && !line.demo;
    if (line.demo) {
        std::error_code made;
        const fs::path folder = line.outputDir.empty() ? fs::path(".") : fs::path(line.outputDir);
        // The error code is not looked at here. writeDemoInput() is the first to need the folder,
        // and its failure ends the run with a message.
        fs::create_directories(folder, made);
        auto job = std::make_unique<RenderJob>();
        job->input = (folder / "demo-in.wav").string();
        job->output = (folder / "demo-out.wav").string();
        job->plot = line.plot.empty() ? (folder / "demo-plot.png").string() : line.plot;
        // A program chosen with -p wins over the demo's own.
        if (settings.program.empty()) settings.program = kDemoProgram;
        std::string error;
        if (!writeDemoInput(job->input, error)) return fail(error);
        jobs.push_back(std::move(job));
    } else if (severalFiles) {
        // Each job would draw to the same PNG, so a plot is tied to the single render of IN OUT or
        // the demo.
        if (!line.plot.empty()) return usageError("--plot draws one render; give IN OUT without -o");
        std::error_code error;
        if (!fs::is_directory(line.outputDir, error)) return usageError(line.outputDir + " is not a folder");
        std::set<std::string> outputs;
        for (const std::string& input : line.inputs) {
            if (input == "-") return usageError("standard input takes IN OUT, not -o");
            auto job = std::make_unique<RenderJob>();
            job->input = input;
            job->output = outputInFolder(line.outputDir, input, settings.outputType);
            // The paths are compared in canonical form, so two spellings of one file count as the
            // same. With -T flac, a.wav and a.aiff both map to a.flac; the second insert reports
            // false and the run stops before either is rendered.
            if (!outputs.insert(fs::weakly_canonical(job->output, error).string()).second)
                return usageError("two inputs would both be written to " + job->output);
            jobs.push_back(std::move(job));
        }
    } else {
        auto job = std::make_unique<RenderJob>();
        job->input = line.inputs[0];
        job->output = line.output;
        job->plot = line.plot;
        jobs.push_back(std::move(job));
    }

    // Every output is checked before anything is rendered.
    for (auto& job : jobs) {
        std::string error;
        // The first job that cannot be prepared ends the whole run, so a bad path in a long list
        // is found before time is spent on the others.
        if (!prepareJob(*job, settings, error)) return fail(error);
    }

    const int count = static_cast<int>(jobs.size());
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // There are never more threads than files, and at least one even when hardware_concurrency()
    // returns 0 for an unknown core count. With 3 files on 8 cores this gives 3; with 20 files and
    // -j 4 it gives 4.
    const int threads = std::max(1, std::min(count, line.jobs > 0 ? line.jobs : cores));
    // A pipelined render keeps about two cores busy: the module's thread and
    // the measurements' (decoding and encoding take little). With more files
    // at once than that leaves cores for, each is rendered on one thread.
    settings.pipelined = !line.oneThread && threads * 2 <= std::max(cores, 2);
    // These three vectors get their full size here and are not resized again. Each worker writes
    // only the elements of the job it took, so they need no lock, and the pointers collected in
    // done stay valid.
    std::vector<RenderResult> results(jobs.size());
    std::vector<std::string> errors(jobs.size());
    // char and not bool: vector<bool> packs its elements into shared words, so two threads setting
    // neighbouring flags would race.
    std::vector<char> rendered(jobs.size(), 0);
    // With --json there is no progress display either, whether or not --quiet is given.
    Progress progress(!line.quiet && !line.json, count);
    std::atomic<int> next{0};
    const auto started = std::chrono::steady_clock::now();
    auto worker = [&] {
        // fetch_add hands each index to exactly one thread, so a free thread takes the next file
        // whatever the others are doing. Every thread runs next once past count before it stops,
        // which is harmless as the value is not used afterwards.
        for (int i; (i = next.fetch_add(1)) < count;) {
            std::string error;
            const bool ok = renderJob(*jobs[i], settings, results[i], progress, i, error);
            rendered[i] = ok;
            errors[i] = error;
            // A single render and a JSON report are printed after the join instead, by the
            // branches at the end of run().
            if (!severalFiles || line.json) continue;
            // The messages of one file are printed inside a single call, which lets progress keep
            // them together and clear of its own line. Warnings and errors go to stderr, the
            // summary to stdout.
            progress.printAbove([&] {
                for (const std::string& warning : results[i].warnings) warn(jobs[i]->input + ": " + warning);
                if (ok)
                    std::printf("%s\n", summaryLine(results[i]).c_str());
                else
                    std::fprintf(stderr, "dvq-render: %s: %s\n", jobs[i]->input.c_str(), error.c_str());
                // stdout is fully buffered when it goes to a file or a pipe; without the flush,
                // summaries would sit in the buffer instead of appearing as each file is finished.
                std::fflush(stdout);
            });
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread runs worker() too. With threads at 1 the pool stays
    // empty and everything happens on this thread.
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    // results, errors and rendered may be read without further care only after every thread has
    // been joined.
    for (std::thread& thread : pool) thread.join();
    progress.clear();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::vector<const RenderResult*> done;
    std::vector<std::pair<std::string, std::string>> failures;
    // Goes through the jobs by index, so the report follows the order of the command line and not
    // the order in which the files were finished.
    for (int i = 0; i < count; ++i) {
        if (rendered[i])
            done.push_back(&results[i]);
        else
            failures.emplace_back(jobs[i]->input, errors[i]);
    }
    if (line.json) {
        // Failures are also handed to jsonReport(); the copies on stderr keep stdout to the JSON
        // alone.
        for (int i = 0; i < count; ++i)
            if (!rendered[i]) std::fprintf(stderr, "dvq-render: %s\n", errors[i].c_str());
        std::fputs(jsonReport(done, failures).c_str(), stdout);
    } else if (severalFiles) {
        std::printf("%s\n", totalLine(done, static_cast<int>(failures.size()), elapsed).c_str());
    } else if (rendered[0]) {
        for (const std::string& warning : results[0].warnings) warn(warning);
        // With the output on standard output, the summary goes to stderr.
        std::FILE* summary = jobs[0]->output == "-" ? stderr : stdout;
        std::fputs(summaryText(results[0]).c_str(), summary);
    } else {
        std::fprintf(stderr, "dvq-render: %s\n", errors[0].c_str());
    }
    // One failed file is enough for status 2, even when the others were written.
    return failures.empty() ? 0 : 2;
}

}  // namespace

// Parses the options, checks how they combine and passes the result to run(). The options are
// handled in order and the first problem or --help ends the parsing: "-h -b x" prints the help,
// while "-b x -h" complains about the block size.
int main(int argc, char** argv) {
    CommandLine line;
    RenderSettings& settings = line.settings;
    // Options without a short letter get codes from 1000 up, beyond any character code, so they
    // cannot be mistaken for a letter in the switch.
    enum { kPlugin = 1000, kPlot, kList, kDemo, kJson, kNoDither, kTruePeak, kOneThread };
    const option longOptions[] = {
        {"program", required_argument, nullptr, 'p'},  {"set", required_argument, nullptr, 's'},
        {"block", required_argument, nullptr, 'b'},    {"format", required_argument, nullptr, 'f'},
        {"output-type", required_argument, nullptr, 'T'}, {"no-dither", no_argument, nullptr, kNoDither},
        {"no-clobber", no_argument, nullptr, 'n'},     {"type", required_argument, nullptr, 't'},
        {"rate", required_argument, nullptr, 'r'},     {"channels", required_argument, nullptr, 'c'},
        {"plugin", required_argument, nullptr, kPlugin}, {"plot", required_argument, nullptr, kPlot},
        {"output-dir", required_argument, nullptr, 'o'}, {"jobs", required_argument, nullptr, 'j'},
        {"json", no_argument, nullptr, kJson},         {"true-peak", no_argument, nullptr, kTruePeak},
        {"one-thread", no_argument, nullptr, kOneThread},    {"list", no_argument, nullptr, kList},
        {"demo", no_argument, nullptr, kDemo},         {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},           {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    std::string rawType;
    long number = 0;
    // Silences getopt's own messages; the ':' and default cases below report in this program's
    // form.
    opterr = 0;
    try {
        // The leading colon in the option string makes a missing value come back as ':' rather
        // than '?', so the two mistakes get different messages.
        for (int c; (c = getopt_long(argc, argv, ":p:s:b:f:T:nt:r:c:o:j:qhV", longOptions, nullptr)) != -1;) {
            // optarg is null for options that take no value, and a std::string must not be built
            // from a null pointer.
            const std::string value = optarg ? optarg : "";
            switch (c) {
                case 'p':
                    settings.program = value;
                    break;
                case 's': {
                    // Splits at the first '=', so the value may contain more of them. "=0.5" is
                    // refused for want of a name, while "Mix=" passes here with an empty value.
                    // Repeated settings are kept in the order given.
                    const std::size_t equals = value.find('=');
                    if (equals == std::string::npos || equals == 0)
                        return usageError("--set takes NAME=VALUE, not '" + value + "'");
                    settings.parameters.emplace_back(value.substr(0, equals), value.substr(equals + 1));
                    break;
                }
                case 'b':
                    if (!parseCount(optarg, 1, 65536, number))
                        return usageError("--block takes 1 to 65536 frames, not '" + value + "'");
                    settings.blockSize = static_cast<int>(number);
                    break;
                case 'f':
                    settings.format = value;
                    break;
                case 'T':
                    settings.outputType = value;
                    break;
                case kNoDither:
                    settings.dither = false;
                    break;
                case 'n':
                    settings.noClobber = true;
                    break;
                case 't':
                    // Kept only for the message about missing --rate and --channels, which comes
                    // after the parsing since those options may follow --type.
                    rawType = value;
                    if (!rawFormatFor(value, settings.raw.format))
                        return usageError("unknown --type '" + value + "': use " + kRawTypeNames);
                    break;
                case 'r':
                    if (!parseCount(optarg, 1, 768000, number))
                        return usageError("--rate takes 1 to 768000 Hz, not '" + value + "'");
                    settings.raw.sampleRate = static_cast<int>(number);
                    break;
                case 'c':
                    if (!parseCount(optarg, 1, 2, number))
                        return usageError("--channels takes 1 or 2, not '" + value + "'");
                    settings.raw.channels = static_cast<int>(number);
                    break;
                case kPlugin:
                    settings.plugin = value;
                    break;
                case kPlot:
                    line.plot = value;
                    break;
                case 'o':
                    line.outputDir = value;
                    break;
                case 'j':
                    if (!parseCount(optarg, 1, 1024, number))
                        return usageError("--jobs takes 1 to 1024, not '" + value + "'");
                    line.jobs = static_cast<int>(number);
                    break;
                case kJson:
                    line.json = true;
                    settings.truePeak = true;
                    break;
                case kTruePeak:
                    settings.truePeak = true;
                    break;
                case kOneThread:
                    line.oneThread = true;
                    break;
                case kList:
                    line.list = true;
                    break;
                case kDemo:
                    line.demo = true;
                    break;
                case 'q':
                    line.quiet = true;
                    break;
                case 'h':
                    std::fputs(kUsage, stdout);
                    return 0;
                case 'V':
                    std::printf("dvq-render %s\n", DVQ_VERSION);
                    return 0;
                case ':':
                    // A value can be missing only at the end of the arguments, and optind has then
                    // moved past the option, so the element before it is the one to name.
                    return usageError(std::string(argv[optind - 1]) + " needs a value");
                default:
                    return usageError("unknown option " + std::string(argv[optind - 1]));
            }
        }
        // 0 stands for a rate or channel count that was not given; parseCount() accepts nothing
        // below 1 for either, so the two cannot be confused.
        if (settings.raw.format && (!settings.raw.sampleRate || !settings.raw.channels))
            return usageError("--type " + rawType + " needs --rate and --channels");
        if (!settings.raw.format && (settings.raw.sampleRate || settings.raw.channels))
            return usageError("--rate and --channels describe headerless input; give --type too");
        // What is left after the options are the files. A lone "-" is not an option to getopt, so
        // standard input and output arrive here as ordinary names.
        for (int i = optind; i < argc; ++i) line.inputs.emplace_back(argv[i]);
        if (line.list) {
            if (!line.inputs.empty()) return usageError("--list takes no files");
            return run(line);
        }
        if (line.demo) {
            if (!line.inputs.empty()) return usageError("--demo takes no input or output files");
            return run(line);
        }
        if (line.inputs.empty()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        if (line.outputDir.empty()) {
            if (line.inputs.size() == 1) return usageError("give both IN and OUT, or -o DIR for the output");
            if (line.inputs.size() > 2) return usageError("several inputs need -o DIR for their outputs");
            // Exactly two names remain at this point, IN and OUT. The second moves to output,
            // leaving inputs with the single file that run() expects.
            line.output = line.inputs[1];
            line.inputs.pop_back();
        }
        return run(line);
    } catch (const std::exception& failure) {
        // Allocation and path handling can throw besides the errors reported through strings; what
        // is thrown on this thread ends with a message and the same status 2.
        std::fprintf(stderr, "dvq-render: %s\n", failure.what());
        return 2;
    }
}
