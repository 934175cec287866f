// The effect's answers about itself: identity texts, capabilities and pins.
#pragma once

#include "formats/vst2/vst2_abi.h"

namespace dvq {

extern const char kVendorString[];
constexpr VstInt32 kUniqueId = fourCharCode("GmDv");

// One digit per capability text, in table order: '1' answers 1, '0' answers 0.
extern const char CanDoAnswers[];
// One character per output pin; '1' marks the pin as stereo.
extern const char OutputStereoMask[];

// 1, 0, or -1 for a text that is not in the table (compared whole, case-sensitively).
VstInt32 canDoAnswer(const char* text);

// Fills a pin record for pin 0 or 1 and answers true; any other pin answers
// false and leaves the record untouched.
bool describeInputPin(VstInt32 index, VstPinProperties* properties);
bool describeOutputPin(VstInt32 index, VstPinProperties* properties);

}  // namespace dvq
