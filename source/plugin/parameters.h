// The one parameter table every plug-in format describes itself from: each
// parameter's stable symbol, names, default, kind with its readings, unit,
// the version of the saved state that first carries it, display text and the
// text that sets it. Values are 0..1 in every format. Counts, redraw bits,
// format ids, port indices and the saved state's fields all follow from it.
#pragma once

#include <cstdint>

namespace dvq {

enum Parameter : int {
    kReduction = 0,
    kGain,
    kCompLimit,
    kBoost,
    kStereoLink,
    kNoiseGate,
    kChanMode,
    kChanSelect,
    kNumParameters
};

enum class ParameterKind { Continuous, Toggle, Enumeration };

struct ParameterInfo {
    int index;
    const char* symbol;      // stable, lower case: safe as a port or state key
    const char* name;        // as hosts list it
    const char* shortName;   // at most 8 characters
    float defaultValue;      // factory program 0's value
    ParameterKind kind;
    // The readings a toggle or enumeration shows, lowest value first; a
    // continuous parameter has none.
    const char* const* readings;
    int readingCount;
    const char* unit;        // "%" or ""
    // The saved state's version that first carries the value. A parameter
    // added later gets the next version, and its LV2 port comes after every
    // port of the versions before it.
    int sinceVersion;
    // The reading a stepped value that names none shows (its value truncated
    // is no reading's step), or -1 to leave the text as it was.
    int unnamedReading = -1;
};

namespace parameter_readings {
inline constexpr const char* kOnOff[] = {"Off", "On"};
inline constexpr const char* kCompLimit[] = {"Comp", "Limit"};
inline constexpr const char* kChanMode[] = {"Force", "Auto"};
inline constexpr const char* kChanSelect[] = {"Stereo", "Left", "Right"};
}  // namespace parameter_readings

// Defaults are factory program 0's values.
inline constexpr ParameterInfo kParameterTable[kNumParameters] = {
    {kReduction, "reduction", "Reduction", "Reduct", 0.0f, ParameterKind::Continuous, nullptr, 0, "%", 1},
    {kGain, "gain", "Gain", "Gain", 0.0f, ParameterKind::Continuous, nullptr, 0, "%", 1},
    // Anything but exactly "Limit" reads as the compressor.
    {kCompLimit, "comp_limit", "Comp/Limit", "CompLim", 0.0f, ParameterKind::Enumeration,
     parameter_readings::kCompLimit, 2, "", 1, 0},
    {kBoost, "boost", "Boost", "Boost", 0.0f, ParameterKind::Toggle, parameter_readings::kOnOff, 2, "", 1},
    {kStereoLink, "stereo_link", "Stereo link", "S-Link", 1.0f, ParameterKind::Toggle, parameter_readings::kOnOff, 2,
     "", 1},
    {kNoiseGate, "noise_gate", "Noise gate", "N-Gate", 0.0f, ParameterKind::Toggle, parameter_readings::kOnOff, 2, "",
     1},
    {kChanMode, "chan_mode", "Chan Mode", "ChMode", 1.0f, ParameterKind::Enumeration, parameter_readings::kChanMode, 2,
     "", 1},
    {kChanSelect, "chan_select", "Chan Select", "ChSelect", 0.0f, ParameterKind::Enumeration,
     parameter_readings::kChanSelect, 3, "", 1},
};

namespace parameter_checks {
constexpr int length(const char* text) { return *text ? 1 + length(text + 1) : 0; }
constexpr bool readingsNamed(const ParameterInfo& row) {
    for (int r = 0; r < row.readingCount; ++r)
        if (length(row.readings[r]) == 0) return false;
    return true;
}
// Written without comparing pointers, which not every compiler evaluates
// at compile time under its sanitizers.
constexpr bool complete(const ParameterInfo& row, int index) {
    return row.index == index && length(row.symbol) > 0 && length(row.name) > 0 && length(row.shortName) > 0 &&
           length(row.shortName) <= 8 && length(row.unit) >= 0 && row.defaultValue >= 0.0f &&
           row.defaultValue <= 1.0f && row.sinceVersion >= 1 &&
           (row.kind == ParameterKind::Continuous ? row.readingCount == 0 : row.readingCount >= 2) &&
           (row.kind != ParameterKind::Toggle || row.readingCount == 2) && readingsNamed(row) &&
           row.unnamedReading >= -1 && row.unnamedReading < row.readingCount;
}
constexpr bool everyRowComplete() {
    for (int i = 0; i < kNumParameters; ++i)
        if (!complete(kParameterTable[i], i)) return false;
    return true;
}
// Versions only grow down the table, so that the saved state of a version
// holds a prefix of the rows.
constexpr bool versionsInOrder() {
    for (int i = 1; i < kNumParameters; ++i)
        if (kParameterTable[i].sinceVersion < kParameterTable[i - 1].sinceVersion) return false;
    return true;
}
}  // namespace parameter_checks
static_assert(parameter_checks::everyRowComplete(),
              "a parameter row lacks its index, symbol, names, unit, default, version or readings");
static_assert(parameter_checks::versionsInOrder(), "parameters of a later state version come after earlier ones");
// The editor's redraw bits, one per parameter after its two own, in one word.
static_assert(kNumParameters <= 30, "one redraw bit per parameter");

// The newest saved-state version: the highest any parameter needs.
constexpr int latestParameterVersion() {
    int version = 1;
    for (const ParameterInfo& row : kParameterTable)
        if (row.sinceVersion > version) version = row.sinceVersion;
    return version;
}
// How many parameters a saved state of the given version carries.
constexpr int parametersInVersion(int version) {
    int count = 0;
    for (const ParameterInfo& row : kParameterTable)
        if (row.sinceVersion <= version) ++count;
    return count;
}

constexpr const ParameterInfo& parameterInfo(int index) { return kParameterTable[index]; }

// The value a reading stands for: reading i of n at i / (n - 1).
float readingValue(const ParameterInfo& info, int reading);

// Writes the display text of a value, exactly as the plug-in has always
// shown it: a continuous value as its percentage, a stepped one as the
// reading of its step (the value times the steps, truncated). For a value
// that names no reading, the row's unnamedReading, or text untouched.
void writeDisplayText(int index, float value, char* text);

// The value a display text stands for: a number for a continuous parameter
// (its percentage, cut to 0..1), a reading's text (any case) otherwise.
// False, and value untouched, when the text means nothing for it.
bool parseDisplayText(int index, const char* text, float& value);

}  // namespace dvq
