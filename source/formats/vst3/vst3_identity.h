// Who the VST 3 module says it is: its classes' ids and names. The ids'
// four words are also how moduleinfo.json spells them.
#pragma once

#include "formats/vst3/vst3_abi.h"

namespace dvq {

constexpr vst3::uint32 kVst3ProcessorWords[4] = {0x476D4476, 0x51505243, 0x4F4D5052, 0x45535331};
constexpr vst3::uint32 kVst3ControllerWords[4] = {0x476D4476, 0x51435452, 0x4C434F4D, 0x50525331};
constexpr vst3::Uid kVst3ProcessorId =
    vst3::inlineUid(kVst3ProcessorWords[0], kVst3ProcessorWords[1], kVst3ProcessorWords[2], kVst3ProcessorWords[3]);
constexpr vst3::Uid kVst3ControllerId = vst3::inlineUid(kVst3ControllerWords[0], kVst3ControllerWords[1],
                                                       kVst3ControllerWords[2], kVst3ControllerWords[3]);

constexpr const char* kVst3Name = "Gmk-5804-DVQ";
constexpr const char* kVst3Vendor = "Gmk";
constexpr const char* kVst3Version = "1.0.0";

// Parameter ids beyond the table's 0..7: the program change and the meters.
constexpr vst3::ParamID kVst3ProgramId = 8;
constexpr vst3::ParamID kVst3GainReductionId = 100;
constexpr vst3::ParamID kVst3OutputPeakId = 101;
constexpr vst3::ParamID kVst3ClipId = 102;
constexpr vst3::ProgramListID kVst3ProgramListId = 1;

}  // namespace dvq
