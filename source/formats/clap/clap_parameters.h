// The eight parameters as CLAP describes them, from the one parameter table.
// A continuous parameter's CLAP value is its 0..1 value. CLAP's stepped
// values are whole numbers, so a switch or selector is the index of its
// reading (0..readings-1), and stands for that reading's 0..1 value: the
// same value, and so the same bits, as in every other format.
#pragma once

#include <cstdint>

#include "formats/clap/clap_abi.h"

namespace dvq {

// The parameter a CLAP id names, or -1; ids are the table's indices.
int clapParameterIndex(clap_id id);
void describeClapParameter(int index, clap_param_info& info);

// A CLAP value (clamped to the parameter's range, a stepped one rounded to
// its nearest reading) as the plug-in's 0..1 value; a NaN stays NaN, for
// the caller to refuse.
float clapToPluginValue(int index, double clapValue);
// The plug-in's value as CLAP shows it: a stepped parameter's reading under
// CLAP's convention, the whole number nearest to value * (readings - 1).
double pluginToClapValue(int index, float value);

// The plug-in's display text of a CLAP value; false if it does not fit.
bool clapValueText(int index, double clapValue, char* text, std::uint32_t capacity);
// The CLAP value a display text stands for; false when it means nothing.
bool clapTextValue(int index, const char* text, double& clapValue);

}  // namespace dvq
