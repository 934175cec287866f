// An instance's saved state, the same in every format that saves one: the
// eight values, the current program and the program names, behind a tag and
// a version, as one fixed-size record of little-endian words. Anything else (shorter, longer, another tag or
// version, a value outside 0..1, a name without its terminator) is refused
// whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/engine_records.h"
#include "plugin/program_bank.h"

namespace dvq {

struct SavedState {
    float values[kNumParameters];
    std::int32_t program;
    char names[kNumPrograms][kProgramNameCapacity];
};

constexpr std::size_t kSavedStateTagBytes = 8;
constexpr std::uint32_t kSavedStateVersion = 1;
constexpr std::size_t kSavedStateBytes =
    kSavedStateTagBytes + 4 + 4 + 4 * kNumParameters + kNumPrograms * kProgramNameCapacity;

void encodeSavedState(const SavedState& state, std::uint8_t (&bytes)[kSavedStateBytes]);
bool decodeSavedState(const std::uint8_t* bytes, std::size_t size, SavedState& state);

}  // namespace dvq
