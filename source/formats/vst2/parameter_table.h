// The eight parameters: fixed-width names with the digit kinds that choose
// their display text and unit label.
#pragma once

#include <cstdint>

namespace dvq {

constexpr int kParameterRowWidth = 24;
constexpr int kParameterNameWidth = 22;  // space-filled; the spaces are part of the name

// Eight rows of 24 characters: name (22), display kind digit, label kind digit.
extern const char ParameterTable[];

const char* parameterTableName(int index);  // 22 characters, not terminated
int parameterDisplayKind(int index);
int parameterLabelKind(int index);

// Writes the display text of a value for a display kind; some kinds leave the
// buffer untouched for readings they do not name.
void writeParameterDisplay(int displayKind, float value, char* text);
// The unit label for a label kind: " " or "%".
const char* parameterLabel(int labelKind);

}  // namespace dvq
