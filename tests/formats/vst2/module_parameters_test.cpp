// The eight parameters as a host sees them: values, names, displays, labels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect_fixture.h"

namespace {

using ParameterTest = EffectFixture;

TEST_F(ParameterTest, NamesAreTheSpaceFilledTableTexts) {
    const char* names[8] = {"Reduction",   "Gain",       "Comp/Limit", "Boost",
                            "Stereo link", "Noise gate", "Chan Mode",  "Chan Select"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(text(effGetParamName, i), padded(names[i], 22)) << "parameter " << i;
}

TEST_F(ParameterTest, LabelsArePercentOrOneSpace) {
    const char* labels[8] = {"%", "%", " ", " ", " ", " ", " ", " "};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(text(effGetParamLabel, i), labels[i]) << "parameter " << i;
}

struct DisplayCase {
    int index;
    float value;
    const char* expected;
};

TEST_F(ParameterTest, DisplayTexts) {
    const DisplayCase cases[] = {
        {0, 1.0f, "100"},     {0, 0.0f, "0.00"},     {0, 0.05f, "5.00"},    {0, 0.42f, "42.0"},
        {0, 0.5f, "50.0"},    {0, 0.5775f, "57.7"},  {0, 0.999f, "99.9"},   {1, 1.5f, "150."},
        {1, 0.3f, "30.0"},    {1, -0.5f, "-50."},    {2, 0.0f, "Comp"},     {2, 0.7f, "Comp"},
        {2, 1.0f, "Limit"},   {2, 2.0f, "Comp"},     {3, 0.0f, "Off"},      {3, 0.999f, "Off"},
        {3, 1.0f, "On"},      {3, 1.5f, "On"},       {4, 0.5f, "Off"},      {4, 1.0f, "On"},
        {5, -0.5f, "Off"},    {5, 1.0f, "On"},       {6, 0.0f, "Force"},    {6, 0.99f, "Force"},
        {6, 1.0f, "Auto"},    {7, 0.0f, "Stereo"},   {7, 0.49f, "Stereo"},  {7, 0.5f, "Left"},
        {7, 0.99f, "Left"},   {7, 1.0f, "Right"},
    };
    for (const DisplayCase& c : cases) {
        set(c.index, c.value);
        EXPECT_EQ(text(effGetParamDisplay, c.index), c.expected) << "parameter " << c.index << " at " << c.value;
    }
}

TEST_F(ParameterTest, ReadingsOutsideTheNamedOnesLeaveTheBufferAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const DisplayCase cases[] = {
        {5, -1.0f, ""}, {3, 2.0f, ""}, {4, inf, ""}, {6, 2.0f, ""}, {6, nan, ""}, {7, 1.5f, ""}, {7, -1.0f, ""},
    };
    for (const DisplayCase& c : cases) {
        set(c.index, c.value);
        MarkedBuffer buffer;
        request(effGetParamDisplay, c.index, 0, buffer.bytes);
        EXPECT_TRUE(buffer.untouched()) << "parameter " << c.index << " at " << c.value;
    }
}

TEST_F(ParameterTest, PercentDisplayOfExtremeValuesStaysWithinFourCharacters) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f, 1.0e-30f};
    for (float value : values) {
        set(0, value);
        EXPECT_LE(text(effGetParamDisplay, 0).size(), 4u) << value;
    }
    set(0, 1.0e14f);  // 1e16 after scaling: only the leading digits remain
    EXPECT_EQ(text(effGetParamDisplay, 0), "1000");
    set(0, -0.0f);
    EXPECT_EQ(text(effGetParamDisplay, 0), "0.00");
}

TEST_F(ParameterTest, HostValuesAreStoredUnchangedAndNotEchoed) {
    const float values[] = {0.5f, 1.5f, -0.25f, 0.123456f};
    for (float value : values) {
        set(0, value);
        EXPECT_EQ(get(0), value);
    }
    set(0, 0.5f);
    EXPECT_EQ(text(effGetParamDisplay, 0), "50.0");
    EXPECT_EQ(text(effGetParamLabel, 0), "%");
    EXPECT_TRUE(host.calls.empty()) << "a host change is not reported back to the host";
}

TEST_F(ParameterTest, IndicesOutsideTheTableReadAndWriteNothing) {
    float before[8];
    for (int i = 0; i < 8; ++i) before[i] = get(i);
    for (VstInt32 index : {8, -1, 1000, -100000}) {
        set(index, 0.75f);
        EXPECT_EQ(get(index), 0.0f);
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            MarkedBuffer buffer;
            EXPECT_EQ(request(opcode, index, 0, buffer.bytes), 0);
            EXPECT_TRUE(buffer.untouched()) << "opcode " << opcode << " index " << index;
        }
        EXPECT_EQ(request(effCanBeAutomated, index), 0);
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(get(i), before[i]);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(ParameterTest, NullTextBuffersAreRefused) {
    for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay, effGetProgramName,
                            effSetProgramName, effGetProgramNameIndexed, effGetEffectName, effGetVendorString,
                            effGetProductString, effCanDo, effGetInputProperties, effGetOutputProperties,
                            effString2Parameter, effEditGetRect, effGetChunk, effSetChunk})
        EXPECT_EQ(request(opcode, 0, 0, nullptr), 0) << "opcode " << opcode;
}

}  // namespace
