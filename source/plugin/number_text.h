// The number text every format shows for a percentage: the integer digits, a
// point and fraction digits, cut (never rounded) to a length.
#pragma once

namespace dvq {

// Writes value's integer digits, a point and fraction digits, keeping only
// the first maxLen characters: later digits are dropped, never rounded up.
// Nothing is written for a null text or a negative length.
void writeNumberText(float value, char* text, int maxLen);

}  // namespace dvq
