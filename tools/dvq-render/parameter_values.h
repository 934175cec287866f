// Parameter values as a user writes them: a number from 0 to 1, a reading
// in the units the module displays ("60%", "+6dB") or one of its words
// ("on", "limit", "left"), turned into the 0..1 value the module takes.
#pragma once

#include <string>
#include <vector>

#include "render_host.h"

// True for the plug-in this project builds, whose mappings are known exactly.
bool isOurModule(const RenderHost& host);

// The 0..1 value for text, or false with error naming what is accepted.
bool parseParameterValue(RenderHost& host, int index, const std::string& text, float& value, std::string& error);

// The words a parameter displays, in order of their first value: "Off",
// "On"; empty for a parameter that displays numbers.
struct Reading {
    std::string word;
    float value;  // the value a user gets for the word
};
std::vector<Reading> parameterReadings(RenderHost& host, int index);

// What the accepted values of a parameter are, for errors and --list:
// "0 to 1, 0 % to 100 %" or "0 to 1, or off, on".
std::string acceptedValues(RenderHost& host, int index);

// A note for the summary when a value set as a number reads as a word by
// the module's own rule ("Boost 0.99 is Off: only 1 is On"); empty if none.
std::string switchRuleNote(RenderHost& host, int index, float value);

// Our plug-in's make-up gain in dB for a "Gain" value, as the engine maps it.
double makeupGainDb(float gain);
