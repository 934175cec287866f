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

float readingValue(const ParameterInfo& info, int reading) {
    return info.readingCount > 1 ? static_cast<float>(reading) / static_cast<float>(info.readingCount - 1) : 0.0f;
}

void writeDisplayText(int index, float value, char* text) {
    const ParameterInfo& info = kParameterTable[index];
    if (info.kind == ParameterKind::Continuous) {  // percentage
        if (value == 1.0f)
            writeText(text, "100");
        else
            writeNumberText(value * 100.0f, text, 4);
        return;
    }
    // In float, as the engine reads its switches and selectors.
    const float step = reading(static_cast<float>(info.readingCount - 1) * value);
    for (int r = 0; r < info.readingCount; ++r)
        if (step == static_cast<float>(r)) {
            writeText(text, info.readings[r]);
            return;
        }
    if (info.unnamedReading >= 0) writeText(text, info.readings[info.unnamedReading]);
}

bool parseDisplayText(int index, const char* text, float& value) {
    if (!text || index < 0 || index >= kNumParameters) return false;
    const ParameterInfo& info = kParameterTable[index];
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
