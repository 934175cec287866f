#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/engine_records.h"
#include "plugin/parameters.h"
#include "plugin/program_bank.h"

namespace {

// Parameter i is the engine's input i.
constexpr bool sameOrder(int parameter, int input) { return parameter == input; }
static_assert(sameOrder(dvq::kReduction, dvq::kReductionInput) && sameOrder(dvq::kGain, dvq::kGainInput) &&
                  sameOrder(dvq::kCompLimit, dvq::kCompLimitInput) && sameOrder(dvq::kBoost, dvq::kBoostInput) &&
                  sameOrder(dvq::kStereoLink, dvq::kStereoLinkInput) &&
                  sameOrder(dvq::kNoiseGate, dvq::kNoiseGateInput) && sameOrder(dvq::kChanMode, dvq::kChanModeInput) &&
                  sameOrder(dvq::kChanSelect, dvq::kChanSelectInput) &&
                  sameOrder(dvq::kNumParameters, dvq::kEngineInputCount),
              "the parameters in the engine's order");

std::string display(int index, float value) {
    char text[32] = "";
    dvq::writeDisplayText(index, value, text);
    return text;
}

TEST(ParameterTable, SymbolsAreStableAndDefaultsAreProgramZero) {
    const char* symbols[] = {"reduction",   "gain",       "comp_limit", "boost",
                             "stereo_link", "noise_gate", "chan_mode",  "chan_select"};
    std::set<std::string> seen;
    for (int i = 0; i < dvq::kNumParameters; ++i) {
        const dvq::ParameterInfo& info = dvq::parameterInfo(i);
        EXPECT_EQ(info.index, i);
        EXPECT_STREQ(info.symbol, symbols[i]);
        EXPECT_TRUE(seen.insert(info.symbol).second);
        EXPECT_LE(std::strlen(info.shortName), 8u) << info.symbol;
        EXPECT_EQ(info.defaultValue, dvq::FactoryPresets[0][i]) << info.symbol;
        EXPECT_EQ(info.kind == dvq::ParameterKind::Continuous, info.readingCount == 0) << info.symbol;
    }
}

// Every reading's own text sets the value that shows that text again, in any case.
TEST(ParameterTable, EachReadingParsesToAValueThatShowsIt) {
    for (int i = 0; i < dvq::kNumParameters; ++i) {
        const dvq::ParameterInfo& info = dvq::parameterInfo(i);
        for (int r = 0; r < info.readingCount; ++r) {
            float value = -1.0f;
            ASSERT_TRUE(dvq::parseDisplayText(i, info.readings[r], value)) << info.readings[r];
            EXPECT_EQ(value, dvq::readingValue(info, r));
            EXPECT_EQ(display(i, value), info.readings[r]);
            std::string shouted = std::string(" ") + info.readings[r] + " ";
            for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            float again = -1.0f;
            EXPECT_TRUE(dvq::parseDisplayText(i, shouted.c_str(), again)) << shouted;
            EXPECT_EQ(again, value);
        }
    }
}

TEST(ParameterTable, PercentTextsParseAndBadTextsLeaveTheValue) {
    const struct {
        int index;
        const char* text;
        bool accepted;
        float value;
    } cases[] = {
        {dvq::kReduction, "50", true, 0.5f},     {dvq::kReduction, "57.7", true, 0.577f},
        {dvq::kGain, " 100 ", true, 1.0f},       {dvq::kGain, "25 %", true, 0.25f},
        {dvq::kGain, "250", true, 1.0f},         {dvq::kGain, "-3", true, 0.0f},
        {dvq::kGain, "", false, 0.0f},           {dvq::kGain, "loud", false, 0.0f},
        {dvq::kGain, "12dB", false, 0.0f},       {dvq::kGain, "nan", false, 0.0f},
        {dvq::kBoost, "1", false, 0.0f},         {dvq::kChanSelect, "Centre", false, 0.0f},
        {dvq::kCompLimit, "Comp/Limit", false, 0.0f},
    };
    for (const auto& c : cases) {
        float value = 7.0f;
        EXPECT_EQ(dvq::parseDisplayText(c.index, c.text, value), c.accepted) << c.text;
        EXPECT_FLOAT_EQ(value, c.accepted ? c.value : 7.0f) << c.text;
    }
    float value = 7.0f;
    EXPECT_FALSE(dvq::parseDisplayText(dvq::kGain, nullptr, value));
    EXPECT_FALSE(dvq::parseDisplayText(dvq::kNumParameters, "50", value));
    EXPECT_EQ(value, 7.0f);
}

}  // namespace
