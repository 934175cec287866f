#include "plugin/parameters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

#include "plugin/number_text.h"

namespace dvq {

namespace {

const char* const kOnOffReadings[] = {"Off", "On"};
const char* const kCompLimitReadings[] = {"Comp", "Limit"};
const char* const kChanModeReadings[] = {"Force", "Auto"};
const char* const kChanSelectReadings[] = {"Stereo", "Left", "Right"};

// Defaults are factory program 0's values.
const ParameterInfo ParameterTable[kNumParameters] = {
    {kReduction, "reduction", "Reduction", "Reduct", 0.0f, ParameterKind::Continuous, nullptr, 0, "%"},
    {kGain, "gain", "Gain", "Gain", 0.0f, ParameterKind::Continuous, nullptr, 0, "%"},
    {kCompLimit, "comp_limit", "Comp/Limit", "CompLim", 0.0f, ParameterKind::Enumeration, kCompLimitReadings, 2, ""},
    {kBoost, "boost", "Boost", "Boost", 0.0f, ParameterKind::Toggle, kOnOffReadings, 2, ""},
    {kStereoLink, "stereo_link", "Stereo link", "S-Link", 1.0f, ParameterKind::Toggle, kOnOffReadings, 2, ""},
    {kNoiseGate, "noise_gate", "Noise gate", "N-Gate", 0.0f, ParameterKind::Toggle, kOnOffReadings, 2, ""},
    {kChanMode, "chan_mode", "Chan Mode", "ChMode", 1.0f, ParameterKind::Enumeration, kChanModeReadings, 2, ""},
    {kChanSelect, "chan_select", "Chan Select", "ChSelect", 0.0f, ParameterKind::Enumeration, kChanSelectReadings, 3, ""},
};

void writeText(char* text, const char* value) { std::memcpy(text, value, std::strlen(value) + 1); }

// A switch reading: the value truncated toward zero. Kept as a float so that
// huge or non-finite values compare unequal to every reading instead of
// overflowing an integer conversion.
float reading(float value) { return std::trunc(value); }

bool sameText(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// The text without its leading and trailing spaces.
std::string trimmed(const char* text) {
    std::string s(text);
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

const ParameterInfo& parameterInfo(int index) { return ParameterTable[index]; }

float readingValue(const ParameterInfo& info, int reading) {
    return info.readingCount > 1 ? static_cast<float>(reading) / static_cast<float>(info.readingCount - 1) : 0.0f;
}

void writeDisplayText(int index, float value, char* text) {
    switch (index) {
        case kReduction:
        case kGain:  // percentage
            if (value == 1.0f)
                writeText(text, "100");
            else
                writeNumberText(value * 100.0f, text, 4);
            break;
        case kBoost:
        case kStereoLink:
        case kNoiseGate:
            if (reading(value) == 0.0f) writeText(text, kOnOffReadings[0]);
            if (reading(value) == 1.0f) writeText(text, kOnOffReadings[1]);
            break;
        case kCompLimit:  // anything but exactly limit reads as the compressor
            writeText(text, kCompLimitReadings[reading(value) == 1.0f ? 1 : 0]);
            break;
        case kChanMode:
            if (reading(value) == 0.0f) writeText(text, kChanModeReadings[0]);
            if (reading(value) == 1.0f) writeText(text, kChanModeReadings[1]);
            break;
        case kChanSelect: {
            const float select = reading(2.0f * value);
            if (select == 0.0f) writeText(text, kChanSelectReadings[0]);
            if (select == 1.0f) writeText(text, kChanSelectReadings[1]);
            if (select == 2.0f) writeText(text, kChanSelectReadings[2]);
            break;
        }
        default:
            break;
    }
}

bool parseDisplayText(int index, const char* text, float& value) {
    if (!text || index < 0 || index >= kNumParameters) return false;
    const ParameterInfo& info = ParameterTable[index];
    const std::string word = trimmed(text);
    if (info.kind == ParameterKind::Continuous) {
        // The classic locale: a host's own locale must not change what "12.5" means.
        std::istringstream in(word);
        in.imbue(std::locale::classic());
        double percent = 0.0;
        in >> percent;
        if (in.fail() || !std::isfinite(percent)) return false;
        in >> std::ws;
        if (!in.eof() && trimmed(word.substr(static_cast<std::size_t>(in.tellg())).c_str()) != info.unit) return false;
        const double normalized = percent / 100.0;
        value = static_cast<float>(normalized < 0.0 ? 0.0 : (normalized > 1.0 ? 1.0 : normalized));
        return true;
    }
    for (int r = 0; r < info.readingCount; ++r) {
        if (sameText(word.c_str(), info.readings[r])) {
            value = readingValue(info, r);
            return true;
        }
    }
    return false;
}

}  // namespace dvq
