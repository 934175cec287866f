#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "formats/vst2/audio_effect.h"

namespace {

std::string format(float value, VstInt32 maxLen) {
    char text[64];
    std::memset(text, '#', sizeof(text));
    AudioEffect::float2string(value, text, maxLen);
    return text;
}

// Digits are cut, never rounded: 57.75 keeps 57.7 and 99.99 keeps 99.9.
TEST(Float2String, KeepsTheFirstCharactersWithoutRounding) {
    const struct {
        float value;
        VstInt32 maxLen;
        const char* expected;
    } cases[] = {
        {0.0f, 4, "0.00"},     {5.0f, 4, "5.00"},     {42.0f, 4, "42.0"},   {57.75f, 4, "57.7"},
        {99.99f, 4, "99.9"},   {150.0f, 4, "150."},   {1234.5f, 4, "1234"}, {-5.0f, 4, "-5.0"},
        {0.125f, 8, "0.125000"}, {3.5f, 2, "3."},     {7.0f, 1, "7"},       {7.0f, 0, ""},
        {1.0e20f, 4, "1000"},  {std::numeric_limits<float>::infinity(), 4, "inf"},
        {-std::numeric_limits<float>::infinity(), 4, "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), 4, "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(format(c.value, c.maxLen), c.expected) << c.value;
}

}  // namespace
