#include "plugin/stepped_values.h"

#include <cmath>

#include "plugin/parameters.h"

namespace dvq {

int stepCount(int parameter) {
    const ParameterInfo& info = parameterInfo(parameter);
    return info.kind == ParameterKind::Continuous ? 0 : info.readingCount - 1;
}

int steppedReading(int parameter, float value, SteppedValues convention) {
    const int steps = stepCount(parameter);
    if (steps == 0 || std::isnan(value)) return -1;
    // In double: the products of a float and a small whole number are exact.
    const double v = value < 0.0f ? 0.0 : (value > 1.0f ? 1.0 : static_cast<double>(value));
    switch (convention) {
        case SteppedValues::WholeNumbers:
            return static_cast<int>(std::lround(v * steps));
        case SteppedValues::Vst3Steps:
            return static_cast<int>(std::fmin(steps, std::floor(v * (steps + 1))));
        case SteppedValues::Truncated:
        default:
            return static_cast<int>(std::trunc(v * steps));
    }
}

float conformedValue(int parameter, float value, SteppedValues convention) {
    if (convention == SteppedValues::Truncated) return value;
    const int reading = steppedReading(parameter, value, convention);
    return reading < 0 ? value : readingValue(parameterInfo(parameter), reading);
}

}  // namespace dvq
