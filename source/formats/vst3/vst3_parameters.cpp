#include "formats/vst3/vst3_parameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/vst3/vst3_identity.h"
#include "formats/vst3/vst3_strings.h"
#include "plugin/parameters.h"
#include "plugin/program_bank.h"
#include "plugin/stepped_values.h"

namespace dvq {
namespace {

using namespace vst3;

constexpr ParamID kMeterIds[3] = {kVst3GainReductionId, kVst3OutputPeakId, kVst3ClipId};
const char* const kMeterNames[3] = {"Gain reduction", "Output peak", "Clip"};

}  // namespace

int vst3TableParameter(ParamID id) { return id < static_cast<ParamID>(kNumParameters) ? static_cast<int>(id) : -1; }

bool isVst3Parameter(ParamID id) {
    return vst3TableParameter(id) >= 0 || id == kVst3ProgramId || id == kVst3GainReductionId ||
           id == kVst3OutputPeakId || id == kVst3ClipId;
}

int vst3ProgramOf(ParamValue normalized) {
    if (!(normalized >= 0.0)) return 0;
    const long program = std::lround(std::fmin(normalized, 1.0) * (kNumPrograms - 1));
    return static_cast<int>(program);
}

bool describeVst3Parameter(int index, vst3::ParameterInfo& info) {
    info = vst3::ParameterInfo{};
    info.unitId = kRootUnitId;
    if (index >= 0 && index < kNumParameters) {
        const dvq::ParameterInfo& parameter = parameterInfo(index);
        info.id = static_cast<ParamID>(index);
        toVst3String(parameter.name, info.title, 128);
        toVst3String(parameter.shortName, info.shortTitle, 128);
        toVst3String(parameter.unit, info.units, 128);
        info.stepCount = stepCount(index);
        info.defaultNormalizedValue = parameter.defaultValue;
        info.flags = vst3::ParameterInfo::kCanAutomate;
        if (parameter.kind == ParameterKind::Enumeration) info.flags |= vst3::ParameterInfo::kIsList;
        return true;
    }
    if (index == kNumParameters) {
        info.id = kVst3ProgramId;
        toVst3String("Program", info.title, 128);
        toVst3String("Program", info.shortTitle, 128);
        info.stepCount = kNumPrograms - 1;
        info.flags = vst3::ParameterInfo::kIsProgramChange | vst3::ParameterInfo::kIsList;
        return true;
    }
    const int meter = index - kNumParameters - 1;
    if (meter < 0 || meter > 2) return false;
    info.id = kMeterIds[meter];
    toVst3String(kMeterNames[meter], info.title, 128);
    toVst3String(kMeterNames[meter], info.shortTitle, 128);
    info.stepCount = meter == 2 ? 1 : 0;
    info.defaultNormalizedValue = meter == 0 ? 1.0 : 0.0;
    info.flags = vst3::ParameterInfo::kIsReadOnly | vst3::ParameterInfo::kIsHidden;
    return true;
}

bool vst3ValueText(ParamID id, ParamValue normalized, String128 text) {
    char display[64] = "";
    if (const int parameter = vst3TableParameter(id); parameter >= 0) {
        writeDisplayText(parameter, conformedValue(parameter, static_cast<float>(normalized), SteppedValues::Vst3Steps),
                         display);
    } else if (id == kVst3ProgramId) {
        std::snprintf(display, sizeof display, "%s", listedFactoryProgramName(vst3ProgramOf(normalized)).c_str());
    } else if (id == kVst3GainReductionId || id == kVst3OutputPeakId) {
        if (normalized > 0.0)
            std::snprintf(display, sizeof display, "%.1f dB", 20.0 * std::log10(normalized));
        else
            std::snprintf(display, sizeof display, "-inf dB");
    } else if (id == kVst3ClipId) {
        std::snprintf(display, sizeof display, "%s", normalized >= 0.5 ? "Clip" : "");
    } else {
        return false;
    }
    toVst3String(display, text, 128);
    return true;
}

bool vst3TextValue(ParamID id, const char16* text, ParamValue& normalized) {
    char ascii[128];
    fromVst3String(text, ascii, sizeof ascii);
    if (const int parameter = vst3TableParameter(id); parameter >= 0) {
        float value = 0.0f;
        if (!parseDisplayText(parameter, ascii, value)) return false;
        normalized = value;
        return true;
    }
    if (id == kVst3ProgramId)
        for (int p = 0; p < kNumPrograms; ++p)
            if (listedFactoryProgramName(p) == ascii) {
                normalized = static_cast<double>(p) / (kNumPrograms - 1);
                return true;
            }
    return false;
}

ParamValue vst3ToPlain(ParamID id, ParamValue normalized) {
    if (const int parameter = vst3TableParameter(id); parameter >= 0) {
        const int reading = steppedReading(parameter, static_cast<float>(normalized), SteppedValues::Vst3Steps);
        return reading < 0 ? normalized : reading;
    }
    if (id == kVst3ProgramId) return vst3ProgramOf(normalized);
    return normalized;
}

ParamValue vst3ToNormalized(ParamID id, ParamValue plain) {
    if (const int parameter = vst3TableParameter(id); parameter >= 0) {
        const int n = stepCount(parameter);
        return n == 0 ? plain : plain / n;
    }
    if (id == kVst3ProgramId) return plain / (kNumPrograms - 1);
    return plain;
}

}  // namespace dvq
