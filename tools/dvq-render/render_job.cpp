#include "render_job.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <system_error>

#include "audio_files.h"
#include "demo_signal.h"
#include "level_plot.h"
#include "level_statistics.h"
#include "render_host.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDemoProgram = "Hard n Dry";
constexpr double kDemoSeconds = 10.0;
constexpr int kDemoRate = 44100;

int fail(const std::string& message) {
    std::fprintf(stderr, "dvq-render: %s\n", message.c_str());
    return 2;
}

std::string trimmed(const std::string& text) {
    std::size_t start = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

bool samePath(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::exists(b, error) && fs::equivalent(a, b, error)) return true;
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

std::string defaultModule() { return DVQ_DEFAULT_MODULE; }

// "Reduction 57.7 %, Comp, ..." as the module displays it.
std::string settingsText(const RenderHost& host) {
    std::string text;
    for (int i = 0; i < host.numParameters(); ++i) {
        if (!text.empty()) text += ", ";
        std::string label = trimmed(host.parameterLabel(i));
        text += trimmed(host.parameterName(i)) + " " + trimmed(host.parameterDisplay(i)) +
                (label.empty() ? "" : " " + label);
    }
    return text;
}

// The make-up gain our plug-in applies, so that the reduction it shows is
// the detector's alone; other modules are compared output to input.
double makeupDb(const RenderHost& host) {
    if (host.effect()->uniqueID != fourCharCode("GmDv")) return 0.0;
    const double g = host.parameter(1);
    return 20.0 * std::log10(1.0 + 100.0 * g * g * g);
}

class Progress {
public:
    explicit Progress(bool shown) : shown(shown && isatty(STDERR_FILENO)) {}
    ~Progress() {
        if (drawn) std::fprintf(stderr, "\r%60s\r", "");
    }
    void update(double fraction) {
        if (!shown) return;
        const int percent = static_cast<int>(fraction * 100.0);
        if (percent == lastPercent) return;
        lastPercent = percent;
        const int filled = percent * 40 / 100;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", 40 - filled,
                     "", percent);
        std::fflush(stderr);
        drawn = true;
    }

private:
    bool shown, drawn = false;
    int lastPercent = -1;
};

void onInterrupt(int signal) {
    AudioOutput::discardPendingOnSignal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Writes the demo programme as a float WAV file.
bool writeDemoInput(const std::string& path, std::string& error) {
    const StereoSignal demo = synthesizeDemo(kDemoRate, kDemoSeconds);
    std::vector<float> interleaved(demo.left.size() * 2);
    for (std::size_t i = 0; i < demo.left.size(); ++i) {
        interleaved[2 * i] = demo.left[i];
        interleaved[2 * i + 1] = demo.right[i];
    }
    AudioOutput file;
    return file.create(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kDemoRate, error) &&
           file.write(interleaved.data(), static_cast<sf_count_t>(demo.left.size()), error) && file.commit(error);
}

bool configureModule(RenderHost& host, const RenderOptions& options, std::string& error) {
    if (!options.program.empty()) {
        const int program = host.findProgram(options.program);
        if (program < 0) {
            error = "no program '" + options.program + "' in the module (see --list)";
            return false;
        }
        host.selectProgram(program);
    }
    for (const auto& [name, text] : options.settings) {
        const int index = host.findParameter(name);
        if (index < 0) {
            error = "no parameter '" + name + "' in the module (see --list)";
            return false;
        }
        float value = 0.0f;
        if (!host.parseValue(index, text, value)) {
            error = "value '" + text + "' for " + trimmed(host.parameterName(index)) +
                    " is neither a number from 0 to 1 nor one of its readings";
            return false;
        }
        host.setParameter(index, value);
    }
    return true;
}

}  // namespace

void removeOutputOnInterrupt() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

int listModule(const RenderOptions& options) {
    RenderHost host;
    const std::string module = options.plugin.empty() ? defaultModule() : options.plugin;
    if (!host.open(module)) return fail(host.error());
    std::printf("programs\n");
    for (int p = 0; p < host.numPrograms(); ++p) std::printf("  %2d  %s\n", p, trimmed(host.programName(p)).c_str());
    std::printf("parameters\n");
    for (int i = 0; i < host.numParameters(); ++i)
        std::printf("  %2d  %-22s %-8s %s\n", i, trimmed(host.parameterName(i)).c_str(),
                    trimmed(host.parameterDisplay(i)).c_str(), trimmed(host.parameterLabel(i)).c_str());
    return 0;
}

int runRender(RenderOptions options) {
    std::string error;
    if (options.blockSize < 1 || options.blockSize > 65536) return fail("--block takes 1 to 65536 frames");

    if (options.input.empty()) {
        std::error_code made;
        fs::create_directories(options.outputDir, made);
        options.input = (fs::path(options.outputDir) / "demo-in.wav").string();
        options.output = (fs::path(options.outputDir) / "demo-out.wav").string();
        if (options.plot.empty()) options.plot = (fs::path(options.outputDir) / "demo-plot.png").string();
        if (options.program.empty()) options.program = kDemoProgram;
        if (!writeDemoInput(options.input, error)) return fail(error);
    }

    int format = 0;
    if (!AudioOutput::formatFor(options.output, options.format, format, error)) return fail(error);
    if (samePath(options.input, options.output)) return fail("the output would overwrite the input");
    if (!options.plot.empty() && (samePath(options.plot, options.input) || samePath(options.plot, options.output)))
        return fail("the plot would overwrite an audio file");

    AudioInput input;
    if (!input.open(options.input, error)) return fail(error);
    const int channels = input.channels();
    if (channels < 1 || channels > 2)
        return fail(options.input + " has " + std::to_string(channels) + " channels; mono and stereo are rendered");

    RenderHost host;
    const std::string module = options.plugin.empty() ? defaultModule() : options.plugin;
    if (!host.open(module)) return fail(host.error());
    if (channels == 2 && (host.effect()->numInputs < 2 || host.effect()->numOutputs < 2))
        return fail("a stereo file needs a module with two inputs and two outputs");
    if (!configureModule(host, options, error)) return fail(error);

    AudioOutput output;
    if (!output.create(options.output, format, channels, input.sampleRate(), error)) return fail(error);

    const int block = options.blockSize;
    host.start(input.sampleRate(), block);
    const int latency = std::max(0, host.effect()->initialDelay);  // output lags input by this much

    std::vector<float> interleaved(static_cast<std::size_t>(block) * channels);
    std::vector<float> written(static_cast<std::size_t>(block) * channels);
    std::vector<float> inLeft(block), inRight(block), outLeft(block), outRight(block);
    float* inputs[2] = {inLeft.data(), channels == 2 ? inRight.data() : inLeft.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    std::deque<float> pendingInput;  // input frames whose output has not come out yet

    LevelStatistics levels(input.sampleRate(), channels, makeupDb(host));
    Progress progress(!options.quiet);
    const sf_count_t totalFrames = input.frames();
    sf_count_t writtenFrames = 0, skipped = 0;
    const auto started = std::chrono::steady_clock::now();

    // Every block is processed whole; past the end of the file the input is
    // zeros, which also brings out what the module's latency holds back.
    while (writtenFrames < totalFrames) {
        const sf_count_t got = std::max<sf_count_t>(0, input.read(interleaved.data(), block));
        std::fill(interleaved.begin() + got * channels, interleaved.end(), 0.0f);
        for (int f = 0; f < block; ++f) {
            inLeft[f] = interleaved[f * channels];
            if (channels == 2) inRight[f] = interleaved[f * channels + 1];
        }
        pendingInput.insert(pendingInput.end(), interleaved.begin(), interleaved.begin() + got * channels);
        host.process(inputs, outputs, block);

        const int first = static_cast<int>(std::min<sf_count_t>(latency - skipped, block));
        skipped += first;
        const int count = static_cast<int>(std::min<sf_count_t>(block - first, totalFrames - writtenFrames));
        for (int f = 0; f < count; ++f) {
            written[f * channels] = outLeft[first + f];
            if (channels == 2) written[f * channels + 1] = outRight[first + f];
        }
        const std::vector<float> matchingInput(pendingInput.begin(), pendingInput.begin() + count * channels);
        pendingInput.erase(pendingInput.begin(), pendingInput.begin() + count * channels);
        levels.add(matchingInput.data(), written.data(), count);
        if (count > 0 && !output.write(written.data(), count, error)) return fail(error);
        writtenFrames += count;
        progress.update(double(writtenFrames) / double(totalFrames));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    host.stop();
    levels.finish();
    if (!output.commit(error)) return fail(error);

    const std::string settings = settingsText(host);
    const std::string programName = trimmed(host.currentProgramName());
    if (!options.plot.empty()) {
        const std::string title = trimmed(dispatchText(host.effect(), effGetEffectName)) + ": " + programName;
        const std::string subtitle = settings + "   (" + fs::path(options.input).filename().string() + ")";
        if (!writeLevelPlot(options.plot, title, subtitle, levels.windows(), levels.windowSeconds(), error))
            return fail(error);
    }

    const double seconds = double(totalFrames) / input.sampleRate();
    std::printf("%s -> %s (%s, %d Hz, %.2f s)\n", options.input.c_str(), options.output.c_str(),
                channels == 2 ? "stereo" : "mono", input.sampleRate(), seconds);
    std::printf("program    %s\n", programName.c_str());
    std::printf("settings   %s\n", settings.c_str());
    std::printf("input      peak %.1f dBFS, RMS %.1f dBFS\n", levels.inputPeakDb(), levels.inputRmsDb());
    std::printf("output     peak %.1f dBFS, RMS %.1f dBFS\n", levels.outputPeakDb(), levels.outputRmsDb());
    std::printf("reduction  deepest %.1f dB\n", levels.deepestReductionDb());
    std::printf("clipped    %lld samples\n", static_cast<long long>(levels.clippedSamples()));
    std::printf("speed      %.1f x realtime\n", elapsed > 0.0 ? seconds / elapsed : 0.0);
    if (!options.plot.empty()) std::printf("plot       %s\n", options.plot.c_str());
    return 0;
}
