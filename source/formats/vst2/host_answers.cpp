#include "formats/vst2/host_answers.h"

#include <cstdio>
#include <cstring>

namespace dvq {

const char kVendorString[] = "Orv v1.0";

const char CanDoAnswers[] = "00000001100001111000000000";
const char OutputStereoMask[] = "1111111111";

namespace {

const char* const kCanDoTexts[] = {
    "sendVstEvents",    "sendVstMidiEvent", "sendVstTimeInfo",      "receiveVstEvents", "receiveVstMidiEvent",
    "receiveVstTimeInfo", "offline",        "plugAsChannelInsert",  "plugAsSend",       "mixDryWet",
    "noRealTime",       "multipass",        "metapass",             "1in1out",          "1in2out",
    "2in1out",          "2in2out",          "2in4out",              "4in2out",          "4in4out",
    "4in8out",          "8in4out",          "8in8out",              "midiProgramNames", "conformsToWindowRules",
    "bypass",
};
constexpr int kCanDoCount = sizeof(kCanDoTexts) / sizeof(kCanDoTexts[0]);
static_assert(kCanDoCount == 26, "one answer digit per capability text");

const char kPinLabelPrefix[] = "5804";
constexpr VstInt32 kNumPins = 2;

bool isPin(VstInt32 index) { return index >= 0 && index < kNumPins; }

void writePinLabel(VstInt32 index, VstPinProperties* properties) {
    std::snprintf(properties->label, sizeof(properties->label), "%s %d", kPinLabelPrefix,
                  static_cast<int>(index + 1));
}

}  // namespace

VstInt32 canDoAnswer(const char* text) {
    for (int i = 0; i < kCanDoCount; ++i)
        if (std::strcmp(text, kCanDoTexts[i]) == 0) return CanDoAnswers[i] == '1' ? 1 : 0;
    return -1;
}

bool describeInputPin(VstInt32 index, VstPinProperties* properties) {
    if (!isPin(index)) return false;
    writePinLabel(index, properties);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool describeOutputPin(VstInt32 index, VstPinProperties* properties) {
    if (!isPin(index)) return false;
    writePinLabel(index, properties);
    properties->flags = kVstPinIsActive;
    if (OutputStereoMask[index] == '1') properties->flags |= kVstPinIsStereo;
    return true;
}

}  // namespace dvq
