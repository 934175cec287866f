// The interface's UTF-16 strings from and to our ASCII texts.
#pragma once

#include <cstddef>

#include "formats/vst3/vst3_abi.h"

namespace dvq {

// Copies text into a UTF-16 buffer of capacity units, always terminated.
inline void toVst3String(const char* text, vst3::char16* target, std::size_t capacity) {
    std::size_t i = 0;
    for (; text && text[i] && i + 1 < capacity; ++i) target[i] = static_cast<unsigned char>(text[i]);
    target[i] = 0;
}

// Copies UTF-16 text into an ASCII buffer; anything beyond ASCII becomes '?'.
inline void fromVst3String(const vst3::char16* text, char* target, std::size_t capacity) {
    std::size_t i = 0;
    for (; text && text[i] && i + 1 < capacity; ++i) target[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
    target[i] = '\0';
}

}  // namespace dvq
