#include "render_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <system_error>

#include "demo_signal.h"
#include "level_plot.h"
#include "module_locator.h"
#include "parameter_values.h"
#include "progress.h"
#include "render_host.h"

namespace {

namespace fs = std::filesystem;

constexpr double kDemoSeconds = 10.0;
constexpr int kDemoRate = 44100;
constexpr double kLongestLatencySeconds = 10.0;  // a longer announced delay is not compensated
constexpr int kLatencyProbeBlocks = 8;          // some modules announce their delay only once running

std::string trimmed(const std::string& text) {
    std::size_t start = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

bool samePath(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return false;
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error) && fs::equivalent(a, b, error)) return true;
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

std::string modulePath(const RenderSettings& settings) {
    return settings.plugin.empty() ? defaultModulePath() : modulePathArgument(settings.plugin);
}

// "0:01.207": where in a file something happened.
std::string timeStamp(std::int64_t frames, int rate) {
    const double seconds = rate > 0 ? double(frames) / rate : 0.0;
    const long whole = static_cast<long>(seconds);
    const int millis = static_cast<int>(std::lround((seconds - whole) * 1000.0)) % 1000;
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld.%03d", whole / 3600, whole / 60 % 60, whole % 60, millis);
    else
        std::snprintf(text, sizeof(text), "%ld:%02ld.%03d", whole / 60, whole % 60, millis);
    return text;
}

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

std::string encodingName(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_16:
            return "16-bit PCM";
        case SF_FORMAT_PCM_24:
            return "24-bit PCM";
        case SF_FORMAT_FLOAT:
            return "32-bit float";
        case SF_FORMAT_VORBIS:
            return "Vorbis";
        case SF_FORMAT_OPUS:
            return "Opus";
        case SF_FORMAT_MPEG_LAYER_III:
            return "MP3";
        default:
            return "encoded";
    }
}

bool configureModule(RenderHost& host, const RenderSettings& settings, RenderResult& result, std::string& error) {
    if (!settings.program.empty()) {
        const int program = host.findProgram(settings.program);
        if (program < 0) {
            error = "no program '" + settings.program + "' in the module (see --list)";
            return false;
        }
        host.selectProgram(program);
    }
    for (const auto& [name, text] : settings.parameters) {
        const int index = host.findParameter(name);
        if (index < 0) {
            error = "no parameter '" + name + "' in the module (see --list)";
            return false;
        }
        float value = 0.0f;
        if (!parseParameterValue(host, index, text, value, error)) return false;
        host.setParameter(index, value);
        const std::string note = switchRuleNote(host, index, value);
        if (!note.empty()) result.notes.push_back(note);
    }
    return true;
}

// The output frames of a render, each written with the input frame it came
// from once the module's delay is known.
class AlignedWriter {
public:
    AlignedWriter(AudioOutput& output, LevelStatistics& levels, int channels)
        : output(output), levels(levels), channels(channels) {}

    void addInput(const float* interleaved, std::int64_t frames) {
        pendingInput.insert(pendingInput.end(), interleaved, interleaved + frames * channels);
        inputFrames += frames;
    }
    // Output frames; held back until the delay is set.
    bool addOutput(const float* interleaved, std::int64_t frames, std::string& error) {
        if (!delayKnown) {
            held.insert(held.end(), interleaved, interleaved + frames * channels);
            return true;
        }
        return emit(interleaved, frames, error);
    }
    bool setDelay(std::int64_t frames, std::string& error) {
        delayKnown = true;
        toSkip = frames;
        const std::vector<float> waiting = std::move(held);
        held.clear();
        return emit(waiting.data(), static_cast<std::int64_t>(waiting.size()) / channels, error);
    }
    bool delaySet() const { return delayKnown; }
    bool complete() const { return delayKnown && writtenFrames >= inputFrames; }
    std::int64_t written() const { return writtenFrames; }
    std::int64_t read() const { return inputFrames; }

private:
    bool emit(const float* interleaved, std::int64_t frames, std::string& error) {
        const std::int64_t dropped = std::min(toSkip, frames);
        toSkip -= dropped;
        const std::int64_t count = std::min(frames - dropped, inputFrames - writtenFrames);
        if (count <= 0) return true;
        const float* out = interleaved + dropped * channels;
        matching.assign(pendingInput.begin(), pendingInput.begin() + count * channels);
        pendingInput.erase(pendingInput.begin(), pendingInput.begin() + count * channels);
        levels.add(matching.data(), out, count);
        writtenFrames += count;
        return output.write(out, count, error);
    }

    AudioOutput& output;
    LevelStatistics& levels;
    int channels;
    std::deque<float> pendingInput;  // input frames whose output has not been written
    std::vector<float> held, matching;
    std::int64_t inputFrames = 0, writtenFrames = 0, toSkip = 0;
    bool delayKnown = false;
};

}  // namespace

bool writeDemoInput(const std::string& path, std::string& error) {
    const StereoSignal demo = synthesizeDemo(kDemoRate, kDemoSeconds);
    std::vector<float> interleaved(demo.left.size() * 2);
    for (std::size_t i = 0; i < demo.left.size(); ++i) {
        interleaved[2 * i] = demo.left[i];
        interleaved[2 * i + 1] = demo.right[i];
    }
    OutputDestination destination;
    AudioOutput file;
    OutputEncoding encoding;
    encoding.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    return destination.prepare(path, false, error) && file.create(destination, encoding, 2, kDemoRate, error) &&
           file.write(interleaved.data(), static_cast<sf_count_t>(demo.left.size()), error) && file.commit(error);
}

bool prepareJob(RenderJob& job, const RenderSettings& settings, std::string& error) {
    if (samePath(job.input, job.output)) {
        error = "the output " + job.output + " would overwrite the input";
        return false;
    }
    if (!job.destination.prepare(job.output, settings.noClobber, error)) return false;
    if (!job.destination.isStandardOutput() && samePath(job.input, job.destination.target())) {
        error = "the output " + job.output + " would overwrite the input";
        return false;
    }
    if (job.plot.empty()) return true;
    if (samePath(job.plot, job.input) || samePath(job.plot, job.output)) {
        error = "the plot " + job.plot + " would overwrite an audio file";
        return false;
    }
    return checkPlotPath(job.plot, error) && OutputDestination().prepare(job.plot, settings.noClobber, error);
}

bool renderJob(RenderJob& job, const RenderSettings& settings, RenderResult& result, Progress& progress,
               int progressSlot, std::string& error) {
    const auto started = std::chrono::steady_clock::now();
    result.input = job.input;
    result.output = job.output;
    result.plot = job.plot;
    const std::string inputName = job.input == "-" ? "standard input" : job.input;

    AudioInput input;
    if (!input.open(job.input, settings.raw, error)) return false;
    const int channels = input.channels(), rate = input.sampleRate();
    if (channels < 1 || channels > 2) {
        error = inputName + " has " + std::to_string(channels) + " channels; mono and stereo are rendered";
        return false;
    }
    result.channels = channels;
    result.sampleRate = rate;

    OutputEncoding encoding;
    if (!AudioOutput::encodingFor(job.output, settings.outputType, settings.format, input.format(), 0, encoding,
                                  error))
        return false;
    const std::int64_t announced = input.announcedFrames();
    const std::int64_t estimate =
        announced < 0 ? -1 : announced * channels * AudioOutput::bytesPerSample(encoding.format);
    if (!AudioOutput::encodingFor(job.output, settings.outputType, settings.format, input.format(), estimate,
                                  encoding, error))
        return false;
    encoding.dither = settings.dither;

    RenderHost host;
    const std::string module = modulePath(settings);
    if (!host.open(module)) {
        error = host.error();
        return false;
    }
    if (channels == 2 && (host.mainInputs() < 2 || host.mainOutputs() < 2)) {
        error = "a stereo file needs a module with two inputs and two outputs; " + module + " has " +
                std::to_string(host.inputs()) + " input" + (host.inputs() == 1 ? "" : "s") + " and " +
                std::to_string(host.outputs()) + " output" + (host.outputs() == 1 ? "" : "s");
        return false;
    }
    if (!configureModule(host, settings, result, error)) return false;
    result.ourModule = isOurModule(host);
    result.makeupDb = result.ourModule ? makeupGainDb(host.parameter(1)) : 0.0;
    result.sideChainInputs = host.sideChainInputs();

    AudioOutput output;
    if (!output.create(job.destination, encoding, channels, rate, error)) return false;
    output.setTags(input.tags());

    result.levels = std::make_unique<LevelStatistics>(rate, channels, result.makeupDb, settings.truePeak);
    LevelStatistics& levels = *result.levels;
    AlignedWriter writer(output, levels, channels);

    const int block = settings.blockSize;
    if (!host.start(rate, block)) {
        error = host.error();
        return false;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(block) * channels), produced(interleaved.size());
    std::vector<float> inLeft(block), inRight(block), outLeft(block), outRight(block);
    float* inputs[2] = {inLeft.data(), channels == 2 ? inRight.data() : inLeft.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    const std::int64_t probeFrames = std::int64_t(kLatencyProbeBlocks) * block;
    const std::int64_t longestLatency = static_cast<std::int64_t>(kLongestLatencySeconds * rate);
    std::int64_t processed = 0;
    bool ended = false, latencyChangeReported = false;

    auto settleLatency = [&]() {
        std::int64_t latency = host.latency();
        host.takeIoChanged();
        if (latency > longestLatency) {
            result.warnings.push_back("the module announces a delay of " + std::to_string(latency) +
                                      " frames, over " + Progress::clockText(kLongestLatencySeconds) +
                                      "; it is not compensated");
            latency = 0;
        }
        result.latency = static_cast<int>(latency);
        return writer.setDelay(latency, error);
    };

    for (;;) {
        int frames = block;
        if (!ended) {
            const sf_count_t got = input.read(interleaved.data(), block);
            if (got > 0) {
                frames = static_cast<int>(got);
                writer.addInput(interleaved.data(), got);
            } else {
                ended = true;
                if (!input.decoderError().empty())
                    result.warnings.push_back(inputName + ": " + input.decoderError() + "; audio ended at " +
                                              timeStamp(writer.read(), rate) + " and was rendered up to there");
            }
        }
        if (ended) {
            // Past the end the input is silence, which brings out what the
            // module's delay holds back.
            if (!writer.delaySet() && !settleLatency()) return false;
            if (writer.complete()) break;
            std::fill(interleaved.begin(), interleaved.end(), 0.0f);
        }
        for (int f = 0; f < frames; ++f) {
            inLeft[f] = interleaved[f * channels];
            if (channels == 2) inRight[f] = interleaved[f * channels + 1];
        }
        if (!host.process(inputs, outputs, frames)) {
            error = "the module failed to process the audio at " + timeStamp(processed, rate) +
                    "; nothing is written";
            return false;
        }
        processed += frames;
        for (int f = 0; f < frames; ++f) {
            produced[f * channels] = outLeft[f];
            if (channels == 2) produced[f * channels + 1] = outRight[f];
        }
        if (!writer.addOutput(produced.data(), frames, error)) return false;
        if (!writer.delaySet() && processed >= probeFrames && !settleLatency()) return false;
        if (writer.delaySet() && host.takeIoChanged() && host.latency() != result.latency && !latencyChangeReported) {
            latencyChangeReported = true;
            result.warnings.push_back("the module changed its delay from " + std::to_string(result.latency) +
                                      " to " + std::to_string(host.latency()) + " frames at " +
                                      timeStamp(writer.written(), rate) + "; the output stays aligned to the first");
        }
        progress.update(progressSlot, writer.written(), announced, rate);
    }
    host.stop();
    levels.finish();
    result.frames = writer.written();
    result.effectName = trimmed(host.effectName());
    result.programName = trimmed(host.currentProgramName());
    result.settingsText = settingsText(host);
    result.container = output.containerName();
    result.encoding = encodingName(encoding.format);
    if (!output.commit(error)) return false;

    if (result.frames == 0) result.warnings.push_back(inputName + " holds no audio; " + job.output + " is empty");
    const bool integerOutput = result.encoding.find("PCM") != std::string::npos;
    if (levels.input().nonFiniteSamples() > 0)
        result.warnings.push_back(inputName + " holds " + std::to_string(levels.input().nonFiniteSamples()) +
                                  " non-finite samples (NaN or infinity); the levels leave them out");
    if (levels.output().nonFiniteSamples() > 0)
        result.warnings.push_back(job.output + (integerOutput ? " would hold " : " holds ") +
                                  std::to_string(levels.output().nonFiniteSamples()) +
                                  " non-finite samples (NaN or infinity)" +
                                  (integerOutput ? ", written as 0" : ""));

    if (!job.plot.empty()) {
        const std::string title = result.effectName + ": " + result.programName;
        const std::string subtitle =
            result.settingsText + "   (" + (job.input == "-" ? "stdin" : fs::path(job.input).filename().string()) + ")";
        if (!writeLevelPlot(job.plot, title, subtitle, levels.windows(), levels.windowSeconds(), error)) return false;
    }
    result.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    progress.finishJob(progressSlot);
    return true;
}

int listModule(const RenderSettings& settings) {
    RenderHost host;
    const std::string module = modulePath(settings);
    if (!host.open(module)) {
        std::fprintf(stderr, "dvq-render: %s\n", host.error().c_str());
        return 2;
    }
    std::printf("module  %s\n\nparameters\n", module.c_str());
    for (int i = 0; i < host.numParameters(); ++i) {
        const std::string label = trimmed(host.parameterLabel(i));
        std::printf("  %2d  %-22s %-8s %-4s takes %s\n", i, trimmed(host.parameterName(i)).c_str(),
                    trimmed(host.parameterDisplay(i)).c_str(), label.c_str(), acceptedValues(host, i).c_str());
    }
    std::printf("\nprograms\n");
    const int current = host.currentProgram();
    for (int p = 0; p < host.numPrograms(); ++p) {
        host.selectProgram(p);
        std::printf("  %2d  %-22s %s\n", p, trimmed(host.currentProgramName()).c_str(), settingsText(host).c_str());
    }
    if (current >= 0) host.selectProgram(current);
    return 0;
}
