// Who the VST 3 module says it is: its classes' ids and names. The ids'
// four words are also how moduleinfo.json spells them.
#pragma once

#include "formats/vst3/vst3_abi.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"

namespace dvq {

constexpr vst3::uint32 kVst3ProcessorWords[4] = {0x476D4476, 0x51505243, 0x4F4D5052, 0x45535331};
constexpr vst3::uint32 kVst3ControllerWords[4] = {0x476D4476, 0x51435452, 0x4C434F4D, 0x50525331};
constexpr vst3::Uid kVst3ProcessorId =
    vst3::inlineUid(kVst3ProcessorWords[0], kVst3ProcessorWords[1], kVst3ProcessorWords[2], kVst3ProcessorWords[3]);
constexpr vst3::Uid kVst3ControllerId = vst3::inlineUid(kVst3ControllerWords[0], kVst3ControllerWords[1],
                                                       kVst3ControllerWords[2], kVst3ControllerWords[3]);

constexpr const char* kVst3Name = kPluginName;
constexpr const char* kVst3Vendor = kVendorName;
constexpr const char* kVst3Version = kVersionText;

// A table parameter's id is its index. Ids that are no parameter of the
// table (the meters and the program change) have a range of their own
// above every parameter the table may ever hold.
constexpr vst3::ParamID kVst3OwnIdsStart = 100;
static_assert(kNumParameters <= static_cast<int>(kVst3OwnIdsStart), "parameter ids below the program's and meters'");
constexpr vst3::ParamID kVst3GainReductionId = kVst3OwnIdsStart;
constexpr vst3::ParamID kVst3OutputPeakId = kVst3OwnIdsStart + 1;
constexpr vst3::ParamID kVst3ClipId = kVst3OwnIdsStart + 2;
constexpr vst3::ParamID kVst3ProgramId = kVst3OwnIdsStart + 3;
constexpr vst3::ProgramListID kVst3ProgramListId = 1;

}  // namespace dvq
