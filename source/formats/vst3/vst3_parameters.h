// The parameters as VST 3 describes them: the table's, whose normalized
// values are the plug-in's 0..1 values (a switch or selector shows, and
// sounds as, the step VST 3 hosts read it as), the program change, and the
// three meters as read-only outputs.
#pragma once

#include "formats/vst3/vst3_abi.h"
#include "plugin/parameters.h"

namespace dvq {

constexpr int kVst3ParameterCount = kNumParameters + 1 + 3;

bool describeVst3Parameter(int index, vst3::ParameterInfo& info);
// The parameter of the table an id names, or -1.
int vst3TableParameter(vst3::ParamID id);
bool isVst3Parameter(vst3::ParamID id);

// The program a normalized program-change value names.
int vst3ProgramOf(vst3::ParamValue normalized);

bool vst3ValueText(vst3::ParamID id, vst3::ParamValue normalized, vst3::String128 text);
bool vst3TextValue(vst3::ParamID id, const vst3::char16* text, vst3::ParamValue& normalized);
vst3::ParamValue vst3ToPlain(vst3::ParamID id, vst3::ParamValue normalized);
vst3::ParamValue vst3ToNormalized(vst3::ParamID id, vst3::ParamValue plain);

}  // namespace dvq
