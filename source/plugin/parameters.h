// The one parameter table every plug-in format describes itself from: each
// parameter's stable symbol, names, default, kind with its readings, unit,
// display text and the text that sets it. Values are 0..1 in every format.
#pragma once

#include "engine/engine_records.h"

namespace dvq {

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
};

const ParameterInfo& parameterInfo(int index);  // index 0..kNumParameters-1

// The value a reading stands for: reading i of n at i / (n - 1).
float readingValue(const ParameterInfo& info, int reading);

// Writes the display text of a value, exactly as the plug-in has always
// shown it. For a value that names no reading, a toggle or the channel
// parameters leave text untouched, as they always have.
void writeDisplayText(int index, float value, char* text);

// The value a display text stands for: a number for a continuous parameter
// (its percentage, cut to 0..1), a reading's text (any case) otherwise.
// False, and value untouched, when the text means nothing for it.
bool parseDisplayText(int index, const char* text, float& value);

}  // namespace dvq
