// The instance's saved state: the eight values, the current program and the
// program names, behind a tag and a version, as one fixed-size record of
// little-endian words. Anything else (shorter, longer, another tag or
// version, a value outside 0..1, a name without its terminator) is refused
// whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/engine_records.h"
#include "plugin/program_bank.h"

namespace dvq {

struct ClapState {
    float values[kNumParameters];
    std::int32_t program;
    char names[kNumPrograms][kProgramNameCapacity];
};

constexpr std::size_t kClapStateTagBytes = 8;
constexpr std::uint32_t kClapStateVersion = 1;
constexpr std::size_t kClapStateBytes =
    kClapStateTagBytes + 4 + 4 + 4 * kNumParameters + kNumPrograms * kProgramNameCapacity;

void encodeClapState(const ClapState& state, std::uint8_t (&bytes)[kClapStateBytes]);
bool decodeClapState(const std::uint8_t* bytes, std::size_t size, ClapState& state);

}  // namespace dvq
