// The eight parameters as VST 2.4 hosts read them, produced from the
// plug-in's one parameter table: space-filled names of 22 characters, the
// display texts, and unit labels that are never empty.
#pragma once

namespace dvq {

constexpr int kParameterNameWidth = 22;  // space-filled; the spaces are part of the name

const char* parameterTableName(int index);  // 22 characters, not terminated
// The unit label: "%" for the percentages, " " for the rest.
const char* parameterLabel(int index);
// Writes the display text of a value; some parameters leave the buffer
// untouched for readings they do not name.
void writeParameterDisplay(int index, float value, char* text);

}  // namespace dvq
