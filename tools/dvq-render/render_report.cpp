/*
 * Turns finished render results into text: a detailed summary for one file, a single line per
 * file, a total for the run, and a JSON report. It reads the results and changes nothing. The
 * functions for people share decibels(), which writes infinities as words, while the JSON ones go
 * through jsonNumber() and jsonString(), which keep the output valid JSON. The summaries and the
 * JSON file entries dereference the result's levels, so they need results of renders that
 * succeeded; failures reach the JSON report as pairs of input and error.
 */
#include "render_report.h"

#include <cmath>
#include <cstdio>

#include "progress.h"

namespace {

// The pattern must contain exactly one conversion, for a double; text beyond 63 characters is cut.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    // The bytes are taken as unsigned: as signed char, those of UTF-8 text could be negative and
    // would fall under the test for control characters below.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                    quoted += escaped;
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    return quoted + "\"";
}

// JSON has no infinity: silence is null.
std::string jsonNumber(double value, int decimals = 2) {
    if (!std::isfinite(value)) return "null";
    char text[64];
    // A negative zero is replaced before printing, as it compares equal to 0.0 but would keep its
    // sign.
    std::snprintf(text, sizeof(text), "%.*f", decimals, value == 0.0 ? 0.0 : value);
    // Catches values that round to zero: -0.001 prints as "-0.00", has no character other than
    // "-", "0" and ".", and becomes "0". "10.00" has a 1 and stays.
    if (std::string(text).find_first_not_of("-0.") == std::string::npos) return "0";
    return text;
}

// channels must not exceed the number of channels measured, since it indexes the per-channel
// counts directly. The first figures cover the whole signal, and the array holds one object per
// channel.
std::string signalJson(const SignalLevels& levels, int channels) {
    std::string json = "{\"peak_dbfs\": " + jsonNumber(levels.peakDb()) + ", \"rms_dbfs\": " +
                       jsonNumber(levels.rmsDb()) + ", \"true_peak_dbtp\": " + jsonNumber(levels.truePeakDb()) +
                       ", \"loudness_lufs\": " + jsonNumber(levels.loudnessLufs) +
                       ", \"clipped_samples\": " + std::to_string(levels.clippedSamples()) +
                       ", \"non_finite_samples\": " + std::to_string(levels.nonFiniteSamples()) + ", \"channels\": [";
    for (int c = 0; c < channels; ++c) {
        json += std::string(c ? ", " : "") + "{\"peak_dbfs\": " + jsonNumber(levels.channelPeakDb(c)) +
                ", \"rms_dbfs\": " + jsonNumber(levels.channelRmsDb(c)) +
                ", \"true_peak_dbtp\": " + jsonNumber(levels.channelTruePeakDb(c)) +
                ", \"clipped_samples\": " + std::to_string(levels.clipped[c]) +
                ", \"non_finite_samples\": " + std::to_string(levels.nonFinite[c]) + "}";
    }
    return json + "]}";
}

// Length of the audio, not the time the render took; 0 when the rate was never set.
double seconds(const RenderResult& result) {
    return result.sampleRate > 0 ? double(result.frames) / result.sampleRate : 0.0;
}

// 60 s of audio rendered in 1.5 s give "40.0 x realtime". Without a measured time it shows "-"
// instead of dividing by zero.
std::string speed(double audioSeconds, double elapsed) {
    return elapsed > 0.0 ? format("%.1f x realtime", audioSeconds / elapsed) : "-";
}

}  // namespace

std::string decibels(double db, int decimals) {
    // Handled before printing, so the text does not depend on how the C library spells infinity.
    // Silence has a level of minus infinity and shows as "-inf".
    if (std::isinf(db)) return db < 0 ? "-inf" : "+inf";
    if (std::isnan(db)) return "nan";
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, db);
    std::string shown = text;
    // Drops the sign of a value that rounds to zero: -0.04 with one decimal prints as "-0.0" and
    // is shown as "0.0", while "-0.1" keeps its sign.
    if (shown[0] == '-' && shown.find_first_not_of("-0.") == std::string::npos) shown.erase(0, 1);
    return shown;
}

// Lines that would say nothing for this render are left out: make-up, side-chain, latency and plot
// each have a condition. The labels are padded to eleven characters so that the values line up.
std::string summaryText(const RenderResult& r) {
    const LevelStatistics& levels = *r.levels;
    std::string text;
    char head[512];
    std::snprintf(head, sizeof(head), "%s -> %s (%s, %d Hz, %s)\n", r.input.c_str(), r.output.c_str(),
                  r.channels == 2 ? "stereo" : "mono", r.sampleRate, Progress::clockText(seconds(r)).c_str());
    text += head;
    text += "program    " + r.programName + "\n";
    text += "settings   " + r.settingsText + "\n";
    for (const std::string& note : r.notes) text += "note       " + note + "\n";
    if (r.ourModule) text += "make-up    +" + decibels(r.makeupDb, 2) + " dB from Gain\n";
    if (r.sideChainInputs > 0)
        text += "side-chain " + std::to_string(r.sideChainInputs) + " input" + (r.sideChainInputs == 1 ? "" : "s") +
                " fed with the main input\n";
    // A delay too long to compensate was stored as 0 by renderJob, so this line does not claim
    // otherwise.
    if (r.latency > 0) text += "latency    " + std::to_string(r.latency) + " frames, compensated\n";
    // Used for input and output alike. True peak appears only if it was measured, which shows in
    // truePeak having entries.
    auto levelLine = [](const SignalLevels& s) {
        return "peak " + decibels(s.peakDb()) + " dBFS, RMS " + decibels(s.rmsDb()) + " dBFS, " +
               (s.truePeak.empty() ? "" : "true peak " + decibels(s.truePeakDb()) + " dBTP, ") + "loudness " +
               decibels(s.loudnessLufs) + " LUFS";
    };
    text += "input      " + levelLine(levels.input()) + "\n";
    text += "output     " + levelLine(levels.output()) + "\n";
    // The window length is turned from seconds into whole milliseconds: 0.05 s would print as "50
    // ms".
    text += "reduction  deepest " + decibels(levels.deepestReductionDb()) + " dB (RMS over " +
            format("%.0f", levels.windowSeconds() * 1000.0) + " ms windows" +
            (r.ourModule ? ", make-up taken off" : "") + ")\n";
    text += "clipped    " + std::to_string(levels.output().clippedSamples()) + " samples\n";
    // "FLAC, 24-bit PCM", but "MP3" and "Ogg Vorbis" alone.
    const bool encodingNamed = r.container.find(r.encoding) != std::string::npos;
    // The encoding is added only when the container's name does not already contain it.
    text += "written    " + r.container + (encodingNamed ? "" : ", " + r.encoding) +
            (r.container == "RF64" ? " (RF64: the output passed the 4 GiB a WAV file holds)" : "") + "\n";
    text += "speed      " + speed(seconds(r), r.elapsedSeconds) + "\n";
    if (!r.plot.empty()) text += "plot       " + r.plot + "\n";
    return text;
}

// Pairs input and output levels as "before -> after". Warnings, notes and settings are not part of
// this line, so a caller that wants them must print them separately.
std::string summaryLine(const RenderResult& r) {
    const LevelStatistics& levels = *r.levels;
    return r.input + " -> " + r.output + ": " + Progress::clockText(seconds(r)) + ", peak " +
           decibels(levels.input().peakDb()) + " -> " + decibels(levels.output().peakDb()) + " dBFS, loudness " +
           decibels(levels.input().loudnessLufs) + " -> " + decibels(levels.output().loudnessLufs) +
           " LUFS, deepest reduction " + decibels(levels.deepestReductionDb()) + " dB, " +
           std::to_string(levels.output().clippedSamples()) + " clipped, " +
           speed(seconds(r), r.elapsedSeconds);
}

// results holds the renders that succeeded, and failed is counted apart. elapsedSeconds is given
// by the caller rather than summed from the files, so the speed is that of the whole run: 120 s of
// audio in 4 s give "30.0 x realtime".
std::string totalLine(const std::vector<const RenderResult*>& results, int failed, double elapsedSeconds) {
    double audio = 0.0;
    for (const RenderResult* r : results) audio += seconds(*r);
    return "total: " + std::to_string(results.size()) + " file" + (results.size() == 1 ? "" : "s") + " rendered" +
           (failed ? ", " + std::to_string(failed) + " failed" : "") + ", " + Progress::clockText(audio) +
           " of audio in " + Progress::clockText(elapsedSeconds) + ", " + speed(audio, elapsedSeconds);
}

// Both arrays are written even when empty, so a reader can rely on "files" and "failed" being
// there. Text goes through jsonString(), since paths and messages may hold quotes or backslashes.
// "makeup_db" is absent, not null, for other modules.
std::string jsonReport(const std::vector<const RenderResult*>& results,
                       const std::vector<std::pair<std::string, std::string>>& failures) {
    std::string json = "{\"files\": [";
    bool first = true;
    for (const RenderResult* r : results) {
        const LevelStatistics& levels = *r->levels;
        // The comma goes before each entry but the first, as JSON allows none after the last.
        json += std::string(first ? "" : ",") + "\n  {\"input\": " + jsonString(r->input) +
                ", \"output\": " + jsonString(r->output) + ", \"channels\": " + std::to_string(r->channels) +
                ", \"sample_rate\": " + std::to_string(r->sampleRate) + ", \"frames\": " + std::to_string(r->frames) +
                ", \"seconds\": " + jsonNumber(seconds(*r), 6) + ", \"container\": " + jsonString(r->container) +
                ", \"encoding\": " + jsonString(r->encoding) + ", \"effect\": " + jsonString(r->effectName) +
                ", \"program\": " + jsonString(r->programName) + ", \"settings\": " + jsonString(r->settingsText) +
                ", \"latency_frames\": " + std::to_string(r->latency) +
                ", \"side_chain_inputs\": " + std::to_string(r->sideChainInputs) +
                (r->ourModule ? ", \"makeup_db\": " + jsonNumber(r->makeupDb) : std::string()) +
                ", \"deepest_reduction_db\": " + jsonNumber(levels.deepestReductionDb()) +
                ", \"rms_window_seconds\": " + jsonNumber(levels.windowSeconds(), 4) +
                ", \"input_levels\": " + signalJson(levels.input(), r->channels) +
                ", \"output_levels\": " + signalJson(levels.output(), r->channels) +
                ", \"realtime_factor\": " + jsonNumber(r->elapsedSeconds > 0 ? seconds(*r) / r->elapsedSeconds : 0.0, 1) +
                ", \"warnings\": [";
        // Warnings and notes become arrays of strings, and an empty list gives "[]".
        for (std::size_t i = 0; i < r->warnings.size(); ++i) json += (i ? ", " : "") + jsonString(r->warnings[i]);
        json += "], \"notes\": [";
        for (std::size_t i = 0; i < r->notes.size(); ++i) json += (i ? ", " : "") + jsonString(r->notes[i]);
        json += "]}";
        first = false;
    }
    json += "\n], \"failed\": [";
    // Each pair holds the input's path first and the error text second.
    for (std::size_t i = 0; i < failures.size(); ++i)
        json += std::string(i ? "," : "") + "\n  {\"input\": " + jsonString(failures[i].first) +
                ", \"error\": " + jsonString(failures[i].second) + "}";
    return json + "\n]}\n";
}
