#include "parameter_values.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kGainIndex = 1;  // our plug-in's "Gain"
constexpr int kReadingGrid = 200;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const std::size_t start = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

std::string number(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

// A float written as briefly as it reads back ("0.6", "1", "0.99").
std::string shortNumber(float value) {
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, value);
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

// Splits "60 %" or "+6dB" into its number and unit; false if no number leads.
bool splitReading(const std::string& text, double& value, std::string& unit) {
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value)) return false;
    unit = lower(trimmed(end));
    return true;
}

// The display as a number, or false for a word.
bool displayedNumber(RenderHost& host, int index, float value, double& shown) {
    host.setParameter(index, value);
    std::string unit;
    return splitReading(trimmed(host.parameterDisplay(index)), shown, unit) && unit.empty();
}

// For a module whose mapping is unknown: the value whose displayed number is
// nearest to wanted, assuming the display rises or falls steadily.
bool searchDisplay(RenderHost& host, int index, double wanted, float& value) {
    const float previous = host.parameter(index);
    double low = 0.0, high = 1.0, atLow = 0.0, atHigh = 0.0;
    bool numeric = displayedNumber(host, index, 0.0f, atLow) && displayedNumber(host, index, 1.0f, atHigh);
    if (numeric) {
        const bool rising = atHigh >= atLow;
        if (wanted < std::fmin(atLow, atHigh) || wanted > std::fmax(atLow, atHigh)) numeric = false;
        for (int step = 0; numeric && step < 40; ++step) {
            const double middle = 0.5 * (low + high);
            double shown = 0.0;
            if (!displayedNumber(host, index, static_cast<float>(middle), shown)) break;
            ((shown < wanted) == rising ? low : high) = middle;
        }
        value = static_cast<float>(0.5 * (low + high));
    }
    host.setParameter(index, previous);
    return numeric;
}

// Our "Gain" for a make-up in dB: the float whose make-up is nearest.
bool gainForDb(double db, float& value) {
    const double top = makeupGainDb(1.0f);
    if (!(db >= 0.0 && db <= top + 0.005)) return false;
    const double linear = std::pow(10.0, db / 20.0);
    float best = std::fmin(1.0f, static_cast<float>(std::cbrt((linear - 1.0) / 100.0)));
    // The cube root is rounded once more to float: look at the neighbours.
    const float around = best;
    float candidate = std::nextafter(std::nextafter(around, 0.0f), 0.0f);
    for (int step = 0; step < 5; ++step, candidate = std::nextafter(candidate, 2.0f)) {
        if (candidate >= 0.0f && candidate <= 1.0f &&
            std::fabs(makeupGainDb(candidate) - db) < std::fabs(makeupGainDb(best) - db))
            best = candidate;
    }
    value = best;
    return true;
}

}  // namespace

bool isOurModule(const RenderHost& host) { return host.isOurPlugin(); }

double makeupGainDb(float gain) {
    const double g = gain;
    // As the engine computes it: a float factor of 1 + 100 g^3.
    return 20.0 * std::log10(static_cast<double>(static_cast<float>(1.0 + 100.0 * (g * g * g))));
}

std::vector<Reading> parameterReadings(RenderHost& host, int index) {
    const float previous = host.parameter(index);
    std::vector<Reading> readings;
    for (int i = 0; i <= kReadingGrid; ++i) {
        const float value = static_cast<float>(i) / kReadingGrid;
        host.setParameter(index, value);
        const std::string shown = trimmed(host.parameterDisplay(index));
        double asNumber = 0.0;
        std::string unit;
        if (shown.empty() || splitReading(shown, asNumber, unit)) {
            readings.clear();  // a number or nothing: not a parameter of words
            break;
        }
        bool known = false;
        for (const Reading& reading : readings) known = known || lower(reading.word) == lower(shown);
        if (!known) readings.push_back({shown, value});
    }
    // Where the word of reading i also shows at i / (n - 1), that is its
    // value, wherever it first shows: a format whose hosts round to steps
    // shows a word from below its own value.
    for (std::size_t i = 0; readings.size() > 1 && i < readings.size(); ++i) {
        const float value = static_cast<float>(i) / static_cast<float>(readings.size() - 1);
        host.setParameter(index, value);
        if (lower(trimmed(host.parameterDisplay(index))) == lower(readings[i].word)) readings[i].value = value;
    }
    host.setParameter(index, previous);
    return readings;
}

std::string acceptedValues(RenderHost& host, int index) {
    const std::vector<Reading> readings = parameterReadings(host, index);
    if (!readings.empty()) {
        std::string words;
        for (const Reading& reading : readings) words += (words.empty() ? "" : ", ") + lower(reading.word);
        return "0 to 1, or " + words;
    }
    const std::string label = trimmed(host.parameterLabel(index));
    std::string text = "0 to 1";
    if (isOurModule(host) && label == "%") text += ", 0% to 100%";
    else if (!label.empty()) {
        const float previous = host.parameter(index);
        host.setParameter(index, 0.0f);
        const std::string low = trimmed(host.parameterDisplay(index));
        host.setParameter(index, 1.0f);
        const std::string high = trimmed(host.parameterDisplay(index));
        host.setParameter(index, previous);
        text += ", " + low + " " + label + " to " + high + " " + label;
    }
    if (isOurModule(host) && index == kGainIndex) text += ", 0dB to +" + number(makeupGainDb(1.0f), 2) + "dB";
    return text;
}

bool parseParameterValue(RenderHost& host, int index, const std::string& given, float& value, std::string& error) {
    const std::string text = trimmed(given);
    const std::string name = trimmed(host.parameterName(index));
    auto refuse = [&] {
        error = "value '" + given + "' for " + name + " is not one of its readings: " + name + " takes " +
                acceptedValues(host, index);
        return false;
    };
    double parsed = 0.0;
    std::string unit;
    if (splitReading(text, parsed, unit)) {
        if (unit.empty()) {
            if (!(parsed >= 0.0 && parsed <= 1.0)) return refuse();
            value = static_cast<float>(parsed);
            return true;
        }
        const std::string label = lower(trimmed(host.parameterLabel(index)));
        if (unit == "%" && isOurModule(host) && label == "%") {
            if (!(parsed >= 0.0 && parsed <= 100.0)) return refuse();
            value = static_cast<float>(parsed / 100.0);
            return true;
        }
        if (unit == "db" && isOurModule(host) && index == kGainIndex) return gainForDb(parsed, value) || refuse();
        if (!isOurModule(host) && unit == label && searchDisplay(host, index, parsed, value)) return true;
        return refuse();
    }
    for (const Reading& reading : parameterReadings(host, index))
        if (lower(reading.word) == lower(text)) {
            value = reading.value;
            return true;
        }
    return refuse();
}

std::string switchRuleNote(RenderHost& host, int index, float value) {
    const std::vector<Reading> readings = parameterReadings(host, index);
    if (readings.size() < 2) return {};
    const float previous = host.parameter(index);
    host.setParameter(index, value);
    const std::string shown = trimmed(host.parameterDisplay(index));
    host.setParameter(index, previous);
    for (const Reading& reading : readings)
        if (reading.value == value) return {};  // exactly a word's own value
    std::string rule;
    const Reading& last = readings.back();
    if (last.value == 1.0f) rule = ": only 1 is " + last.word;
    return trimmed(host.parameterName(index)) + " " + shortNumber(value) + " is " + shown + rule;
}
