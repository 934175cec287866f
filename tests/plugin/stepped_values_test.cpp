#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin/parameters.h"
#include "plugin/stepped_values.h"

namespace {

using dvq::SteppedValues;

// The reading each convention gives a value, and the value the engine then
// gets: a reading's exact value under WholeNumbers and Vst3Steps, the value
// itself under Truncated.
TEST(SteppedValues, EachConventionReadsAndConformsAsItsHostsDo) {
    const struct {
        int parameter;
        float value;
        int truncated, wholeNumbers, vst3Steps;
    } cases[] = {
        {dvq::kBoost, 0.0f, 0, 0, 0},          {dvq::kBoost, 0.49f, 0, 0, 0},
        {dvq::kBoost, 0.5f, 0, 1, 1},          {dvq::kBoost, 0.7f, 0, 1, 1},
        {dvq::kBoost, 0.99f, 0, 1, 1},         {dvq::kBoost, 1.0f, 1, 1, 1},
        {dvq::kCompLimit, 0.7f, 0, 1, 1},      {dvq::kNoiseGate, 0.99f, 0, 1, 1},
        {dvq::kChanSelect, 0.0f, 0, 0, 0},     {dvq::kChanSelect, 0.3f, 0, 1, 0},
        {dvq::kChanSelect, 0.5f, 1, 1, 1},     {dvq::kChanSelect, 0.66f, 1, 1, 1},
        {dvq::kChanSelect, 0.7f, 1, 1, 2},     {dvq::kChanSelect, 0.8f, 1, 2, 2},
        {dvq::kChanSelect, 1.0f, 2, 2, 2},     {dvq::kChanSelect, 1.5f, 2, 2, 2},
        {dvq::kChanSelect, -0.5f, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(dvq::parameterInfo(c.parameter).name) + " " + std::to_string(c.value));
        const dvq::ParameterInfo& info = dvq::parameterInfo(c.parameter);
        EXPECT_EQ(dvq::steppedReading(c.parameter, c.value, SteppedValues::Truncated), c.truncated);
        EXPECT_EQ(dvq::steppedReading(c.parameter, c.value, SteppedValues::WholeNumbers), c.wholeNumbers);
        EXPECT_EQ(dvq::steppedReading(c.parameter, c.value, SteppedValues::Vst3Steps), c.vst3Steps);
        EXPECT_EQ(dvq::conformedValue(c.parameter, c.value, SteppedValues::Truncated), c.value);
        EXPECT_EQ(dvq::conformedValue(c.parameter, c.value, SteppedValues::WholeNumbers),
                  dvq::readingValue(info, c.wholeNumbers));
        EXPECT_EQ(dvq::conformedValue(c.parameter, c.value, SteppedValues::Vst3Steps),
                  dvq::readingValue(info, c.vst3Steps));
    }
}

// A value at a reading is that reading in every convention, so it gives the
// same bits everywhere; continuous values and NaN pass unchanged.
TEST(SteppedValues, ReadingsAndContinuousValuesStayAsTheyAre) {
    for (int p = 0; p < dvq::kNumParameters; ++p) {
        const dvq::ParameterInfo& info = dvq::parameterInfo(p);
        for (SteppedValues convention : {SteppedValues::Truncated, SteppedValues::WholeNumbers, SteppedValues::Vst3Steps}) {
            for (int r = 0; r < info.readingCount; ++r) {
                EXPECT_EQ(dvq::steppedReading(p, dvq::readingValue(info, r), convention), r) << info.symbol;
                EXPECT_EQ(dvq::conformedValue(p, dvq::readingValue(info, r), convention), dvq::readingValue(info, r));
            }
            if (info.kind == dvq::ParameterKind::Continuous) {
                EXPECT_EQ(dvq::steppedReading(p, 0.3f, convention), -1);
                EXPECT_EQ(dvq::conformedValue(p, 0.3f, convention), 0.3f);
            }
            EXPECT_TRUE(std::isnan(dvq::conformedValue(p, std::numeric_limits<float>::quiet_NaN(), convention)));
        }
    }
}

}  // namespace
