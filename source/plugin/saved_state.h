// An instance's saved state, the same in every format that saves one: the
// values, the current program and the program names, behind a tag and a
// version, as one record of little-endian words; from version 2 the panel
// size the user chose follows the names. Each version carries the values of
// the parameters the table gives that version or an earlier one, in table
// order; a record of an older version loads with the later parameters at
// their defaults and the panel following the host. Anything else (another
// size for its version, another tag, an unknown version, a value outside
// 0..1, a name without its terminator, a panel size that is not 0, 100, 150,
// 200 or 300) is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/parameters.h"
#include "plugin/program_bank.h"

namespace dvq {

struct SavedState {
    float values[kNumParameters];
    std::int32_t program;
    char names[kNumPrograms][kProgramNameCapacity];
    std::int32_t panelPercent;  // 0: the panel follows the host
};

// The first version that carries the panel's size.
constexpr int kPanelSizeSinceVersion = 2;
// Whether a record may carry this panel size.
constexpr bool isPanelPercent(std::int32_t percent) {
    return percent == 0 || percent == 100 || percent == 150 || percent == 200 || percent == 300;
}

constexpr std::size_t kSavedStateTagBytes = 8;
constexpr std::uint32_t kSavedStateVersion =
    static_cast<std::uint32_t>(latestParameterVersion() > kPanelSizeSinceVersion ? latestParameterVersion()
                                                                                  : kPanelSizeSinceVersion);

constexpr std::size_t savedStateBytes(int version) {
    return kSavedStateTagBytes + 4 + 4 + 4 * static_cast<std::size_t>(parametersInVersion(version)) +
           kNumPrograms * kProgramNameCapacity + (version >= kPanelSizeSinceVersion ? 4 : 0);
}
// The record this build writes.
constexpr std::size_t kSavedStateBytes = savedStateBytes(static_cast<int>(kSavedStateVersion));
// The first version's record, which every later build reads.
static_assert(savedStateBytes(1) == 288, "the version 1 record stays as it was written");

void encodeSavedState(const SavedState& state, std::uint8_t (&bytes)[kSavedStateBytes]);
bool decodeSavedState(const std::uint8_t* bytes, std::size_t size, SavedState& state);

}  // namespace dvq
