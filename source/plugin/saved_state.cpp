#include "plugin/saved_state.h"

#include <cmath>
#include <cstring>

namespace dvq {
namespace {

constexpr char kTag[kSavedStateTagBytes] = {'G', 'm', 'k', 'D', 'V', 'Q', 's', 't'};

void putWord(std::uint8_t*& at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(word >> (8 * i));
}
std::uint32_t takeWord(const std::uint8_t*& at) {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= std::uint32_t(*at++) << (8 * i);
    return word;
}

}  // namespace

void encodeSavedState(const SavedState& state, std::uint8_t (&bytes)[kSavedStateBytes]) {
    std::uint8_t* at = bytes;
    std::memcpy(at, kTag, sizeof kTag);
    at += sizeof kTag;
    putWord(at, kSavedStateVersion);
    putWord(at, static_cast<std::uint32_t>(state.program));
    for (int i = 0; i < parametersInVersion(static_cast<int>(kSavedStateVersion)); ++i) {
        const float value = state.values[i];
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        putWord(at, bits);
    }
    for (const auto& name : state.names) {
        std::memcpy(at, name, kProgramNameCapacity);
        at += kProgramNameCapacity;
    }
    putWord(at, static_cast<std::uint32_t>(state.panelPercent));
}

bool decodeSavedState(const std::uint8_t* bytes, std::size_t size, SavedState& state) {
    if (!bytes || size < kSavedStateTagBytes + 4 || std::memcmp(bytes, kTag, sizeof kTag) != 0) return false;
    const std::uint8_t* at = bytes + sizeof kTag;
    const std::uint32_t version = takeWord(at);
    if (version < 1 || version > kSavedStateVersion || size != savedStateBytes(static_cast<int>(version))) return false;
    SavedState read{};
    for (int i = 0; i < kNumParameters; ++i) read.values[i] = parameterInfo(i).defaultValue;
    read.program = static_cast<std::int32_t>(takeWord(at));
    if (read.program < 0 || read.program >= kNumPrograms) return false;
    for (int i = 0; i < parametersInVersion(static_cast<int>(version)); ++i) {
        float& value = read.values[i];
        const std::uint32_t bits = takeWord(at);
        std::memcpy(&value, &bits, sizeof value);
        if (!(value >= 0.0f && value <= 1.0f)) return false;  // NaN included
    }
    for (auto& name : read.names) {
        std::memcpy(name, at, kProgramNameCapacity);
        at += kProgramNameCapacity;
        if (!std::memchr(name, '\0', kProgramNameCapacity)) return false;
    }
    if (version >= kPanelSizeSinceVersion) {
        read.panelPercent = static_cast<std::int32_t>(takeWord(at));
        if (!isPanelPercent(read.panelPercent)) return false;
    }
    state = read;
    return true;
}

}  // namespace dvq
