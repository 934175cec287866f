#include <gtest/gtest.h>

#include "engine/dynamics_engine.h"
#include "plugin/parameters.h"

namespace {

using dvq::DynamicsEngine;

struct MappingCase {
    int parameter;
    float value;
    float drive, makeupGain, limitSwitch, boostSwitch, gateSwitch;
};

TEST(ParameterMapping, DriveMakeupAndSwitches) {
    const MappingCase cases[] = {
        {dvq::kReduction, 0.0f, 1.0f, 1, 0, 0, 0},        {dvq::kReduction, 0.25f, 1.9375f, 1, 0, 0, 0},
        {dvq::kReduction, 0.5f, 4.75f, 1, 0, 0, 0},       {dvq::kReduction, 0.6f, 15.04f, 1, 0, 0, 0},
        {dvq::kReduction, 0.75f, 93.8125f, 1, 0, 0, 0},   {dvq::kReduction, 1.0f, 616.0f, 1, 0, 0, 0},
        {dvq::kGain, 0.5f, 1, 13.5f, 0, 0, 0},            {dvq::kGain, 1.0f, 1, 101.0f, 0, 0, 0},
        {dvq::kCompLimit, 0.999f, 1, 1, 0, 0, 0},         {dvq::kCompLimit, 1.0f, 1, 1, 1, 0, 0},
        {dvq::kCompLimit, 2.5f, 1, 1, 2, 0, 0},           {dvq::kBoost, 0.999f, 1, 1, 0, 0, 0},
        {dvq::kBoost, 1.0f, 1, 1, 0, 1, 0},               {dvq::kNoiseGate, 0.999f, 1, 1, 0, 0, 0},
        {dvq::kNoiseGate, 1.0f, 1, 1, 0, 0, 1},           {dvq::kNoiseGate, -0.5f, 1, 1, 0, 0, 0},
    };
    for (const MappingCase& c : cases) {
        DynamicsEngine engine;
        engine.storeParameter(c.parameter, c.value);
        engine.mapParameters();
        const dvq::EngineControls& controls = engine.engineControls();
        SCOPED_TRACE(testing::Message() << "parameter " << c.parameter << " at " << c.value);
        // The examples are decimal; the stored values are their nearest floats
        // after one rounding of the double result.
        EXPECT_NEAR(controls.drive, c.drive, c.drive * 1e-6f);
        EXPECT_NEAR(controls.makeupGain, c.makeupGain, c.makeupGain * 1e-6f);
        EXPECT_EQ(controls.limitSwitch, c.limitSwitch);
        EXPECT_EQ(controls.boostSwitch, c.boostSwitch);
        EXPECT_EQ(controls.gateSwitch, c.gateSwitch);
    }
}

TEST(ParameterMapping, ChannelParametersChangeNoMappedValue) {
    DynamicsEngine engine;
    engine.storeParameter(dvq::kReduction, 0.3f);
    engine.storeParameter(dvq::kGain, 0.2f);
    engine.mapParameters();
    const dvq::EngineControls& controls = engine.engineControls();
    const float before[] = {controls.drive, controls.makeupGain, controls.limitSwitch, controls.boostSwitch,
                            controls.gateSwitch};
    for (int parameter : {dvq::kStereoLink, dvq::kChanMode, dvq::kChanSelect}) {
        engine.storeParameter(parameter, 0.77f);
        engine.mapParameters();
        const float after[] = {controls.drive, controls.makeupGain, controls.limitSwitch, controls.boostSwitch,
                               controls.gateSwitch};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], before[i]) << "parameter " << parameter;
    }
}

TEST(ParameterMapping, IsRoundedOnceFromDouble) {
    DynamicsEngine engine;
    const float r = 0.5775f, g = 0.1925f;
    engine.storeParameter(dvq::kReduction, r);
    engine.storeParameter(dvq::kGain, g);
    engine.mapParameters();
    const double e = 2.0 * (double(r) - 0.5);
    EXPECT_EQ(engine.engineControls().drive, float(1.0 + double(r) * r * (15.0 + 600.0 * (e * e))));
    EXPECT_EQ(engine.engineControls().makeupGain, float(1.0 + 100.0 * (double(g) * g * g)));
}

}  // namespace
