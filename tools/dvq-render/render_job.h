// One render: an input file through one instance of a module into an output
// file (and a plot), with the figures the summary reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio_files.h"
#include "level_statistics.h"
#include "output_destination.h"

class Progress;

// How every file of a run is rendered.
struct RenderSettings {
    std::string program;  // number or name; empty keeps the module's own
    std::vector<std::pair<std::string, std::string>> parameters;  // name or index, value as written
    int blockSize = 512;
    std::string plugin;      // module path; empty for the built plug-in
    std::string format;      // "" follows the input, "float", "pcm16", "pcm24"
    std::string outputType;  // container instead of the output's extension
    RawInputFormat raw;      // headerless input
    bool dither = true;
    bool noClobber = false;
    bool truePeak = false;   // measure true peak (oversampled; costs more than the render)
    // Decoding, encoding and the measurements on threads of their own beside
    // the module's; the same results either way.
    bool pipelined = true;
};

// One file's render.
struct RenderJob {
    std::string input, output, plot;  // plot: PNG path or empty
    OutputDestination destination;    // checked before any render starts
};

struct RenderResult {
    std::string input, output, plot;
    std::string effectName, programName, settingsText, container, encoding;
    std::vector<std::string> notes;     // what the settings mean ("Gain ... is +6.00 dB")
    std::vector<std::string> warnings;  // printed as "dvq-render: warning: ..."
    int channels = 0, sampleRate = 0, latency = 0, sideChainInputs = 0;
    bool ourModule = false;
    double makeupDb = 0.0, elapsedSeconds = 0.0;
    std::int64_t frames = 0;
    std::unique_ptr<LevelStatistics> levels;
};

// Checks the job's outputs before anything is rendered; false with error set.
bool prepareJob(RenderJob& job, const RenderSettings& settings, std::string& error);

// Renders a prepared job; false with error set (nothing is left behind).
bool renderJob(RenderJob& job, const RenderSettings& settings, RenderResult& result, Progress& progress,
               int progressSlot, std::string& error);

// Prints the module's programs with their values and every parameter's range
// and readings.
int listModule(const RenderSettings& settings);

// Writes the built-in demo programme as a float WAV file.
bool writeDemoInput(const std::string& path, std::string& error);
constexpr const char* kDemoProgram = "Hard n Dry";
