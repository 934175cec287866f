#include "plugin/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dvq {

void writeNumberText(float value, char* text, int maxLen) {
    if (!text || maxLen < 0) return;

    // Build the whole text first, then keep its first maxLen characters.
    char full[96];
    int length = 0;
    auto append = [&](char c) {
        if (length < static_cast<int>(sizeof(full)) - 1) full[length++] = c;
    };

    double v = value;  // exact: every float is a double
    if (std::isnan(v)) {
        for (const char* p = "nan"; *p; ++p) append(*p);
    } else {
        if (v < 0.0) {
            append('-');
            v = -v;
        }
        if (std::isinf(v)) {
            for (const char* p = "inf"; *p; ++p) append(*p);
        } else {
            double integerPart = std::floor(v);
            double fraction = v - integerPart;  // exact
            // Only the leading digits can survive the cut, so very large values
            // are brought into 64-bit range and their low digits written as 0.
            int droppedDigits = 0;
            while (integerPart >= 1e15) {
                integerPart = std::floor(integerPart / 10.0);
                ++droppedDigits;
            }
            char digits[24];
            int digitCount = 0;
            auto whole = static_cast<unsigned long long>(integerPart);
            do {
                digits[digitCount++] = static_cast<char>('0' + whole % 10);
                whole /= 10;
            } while (whole != 0);
            while (digitCount > 0) append(digits[--digitCount]);
            while (droppedDigits-- > 0) append('0');
            append('.');
            // A float's fraction has at most 24 significant bits, so each
            // multiplication by ten stays exact in double for these few digits.
            for (int i = 0; i < maxLen && i < 24; ++i) {
                fraction *= 10.0;
                int digit = static_cast<int>(fraction);
                append(static_cast<char>('0' + digit));
                fraction -= digit;
            }
        }
    }

    int kept = std::min(length, static_cast<int>(maxLen));
    std::memcpy(text, full, static_cast<std::size_t>(kept));
    text[kept] = 0;
}

}  // namespace dvq
