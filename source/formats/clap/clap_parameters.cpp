#include "formats/clap/clap_parameters.h"

#include <cmath>
#include <cstring>

#include "plugin/parameters.h"
#include "plugin/stepped_values.h"

namespace dvq {
namespace {

bool isStepped(const ParameterInfo& info) { return info.kind != ParameterKind::Continuous; }

void copyText(char* target, std::size_t capacity, const char* text) {
    std::strncpy(target, text, capacity - 1);
    target[capacity - 1] = '\0';
}

}  // namespace

int clapParameterIndex(clap_id id) { return id < static_cast<clap_id>(kNumParameters) ? static_cast<int>(id) : -1; }

void describeClapParameter(int index, clap_param_info& info) {
    const ParameterInfo& parameter = parameterInfo(index);
    info = clap_param_info{};
    info.id = static_cast<clap_id>(index);
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (isStepped(parameter)) info.flags |= CLAP_PARAM_IS_STEPPED;
    if (parameter.kind == ParameterKind::Enumeration) info.flags |= CLAP_PARAM_IS_ENUM;
    info.cookie = nullptr;
    copyText(info.name, sizeof info.name, parameter.name);
    info.module[0] = '\0';
    info.min_value = 0.0;
    info.max_value = isStepped(parameter) ? parameter.readingCount - 1 : 1.0;
    info.default_value = pluginToClapValue(index, parameter.defaultValue);
}

float clapToPluginValue(int index, double clapValue) {
    const ParameterInfo& parameter = parameterInfo(index);
    if (std::isnan(clapValue)) return static_cast<float>(clapValue);
    if (!isStepped(parameter)) return static_cast<float>(std::fmin(std::fmax(clapValue, 0.0), 1.0));
    const double top = parameter.readingCount - 1;
    const int reading = static_cast<int>(std::lround(std::fmin(std::fmax(clapValue, 0.0), top)));
    return readingValue(parameter, reading);
}

double pluginToClapValue(int index, float value) {
    const ParameterInfo& parameter = parameterInfo(index);
    if (!isStepped(parameter)) return value;
    return steppedReading(index, value, SteppedValues::WholeNumbers);
}

bool clapValueText(int index, double clapValue, char* text, std::uint32_t capacity) {
    const float value = clapToPluginValue(index, clapValue);
    if (std::isnan(value) || !text || capacity == 0) return false;
    char display[64] = "";
    writeDisplayText(index, value, display);
    if (std::strlen(display) + 1 > capacity) return false;
    std::memcpy(text, display, std::strlen(display) + 1);
    return true;
}

bool clapTextValue(int index, const char* text, double& clapValue) {
    float value = 0.0f;
    if (!text || !parseDisplayText(index, text, value)) return false;
    clapValue = pluginToClapValue(index, value);
    return true;
}

}  // namespace dvq
