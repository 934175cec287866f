// The effect's inner bookkeeping, which a host cannot see: redraw requests,
// the shared meter scale's users and the engine's starting state.
#include <gtest/gtest.h>

#include <memory>

#include "engine/dynamics_engine.h"
#include "formats/vst2/vst2_effect.h"
#include "formats/vst2/vst2_editor.h"
#include "editor/dynamics_editor.h"
#include "engine/meter_scale.h"
#include "recording_host.h"

namespace {

using dvq::Vst2Effect;

struct EffectDeleter {
    // Through the record's entry, which deletes the instance as a host's effClose does.
    void operator()(AudioEffect* effect) const {
        AEffect* record = effect->getAeffect();
        record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    }
};
using EffectPtr = std::unique_ptr<AudioEffect, EffectDeleter>;

EffectPtr makeEffect() { return EffectPtr(dvq::createEffectInstance(RecordingHost::callback())); }
Vst2Effect& dynamics(const EffectPtr& effect) { return static_cast<Vst2Effect&>(*effect); }

class EffectInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        effect = makeEffect();
        ASSERT_NE(effect, nullptr);
        editor()->takeRedrawRequests();
        host.clear();
    }
    dvq::DynamicsEditor* editor() { return dynamics(effect).editorPanel(); }

    RecordingHost host;
    EffectPtr effect;
};

TEST_F(EffectInstanceTest, HostChangeRequestsOneRedrawAndMapsTheEngine) {
    effect->setParameter(0, 0.5f);
    EXPECT_EQ(editor()->pendingRedraws(), 4u);
    EXPECT_EQ(dynamics(effect).pluginInstance().programValue(0, 0), 0.5f);
    EXPECT_EQ(dynamics(effect).dynamicsEngine().engineControls().drive, 4.75f);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(EffectInstanceTest, EditorCommitIsReportedOnce) {
    dynamics(effect).dynamicsEngine().storeParameter(1, 0.3f);
    dynamics(effect).setParameterFromEditor(1, 0.3f, 3);
    EXPECT_EQ(editor()->pendingRedraws(), 8u);
    EXPECT_EQ(dynamics(effect).pluginInstance().programValue(0, 1), 0.3f);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(host.calls[0].index, 1);
    EXPECT_EQ(host.calls[0].opt, 0.3f);
    // The commit's own store does not request a second redraw, and the next
    // host change is treated as the host's again.
    editor()->takeRedrawRequests();
    effect->setParameter(2, 1.0f);
    EXPECT_EQ(editor()->pendingRedraws(), 16u);
}

// The editor's controller is the effect's own VST 2.4 path: a gesture tells
// the host nothing, a stored value reaches the host only when reported, once,
// and the texts are the host's answers.
TEST_F(EffectInstanceTest, EditorControllerTakesTheEffectsOwnPath) {
    dvq::EditorController& controller = dynamics(effect);
    controller.beginEdit(1);
    controller.setValue(1, 0.3f);
    EXPECT_EQ(controller.value(1), 0.3f);
    EXPECT_TRUE(host.calls.empty()) << "nothing before the report";
    controller.reportValue(1);
    controller.endEdit(1);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(host.calls[0].index, 1);
    EXPECT_EQ(host.calls[0].opt, 0.3f);
    EXPECT_EQ(editor()->pendingRedraws(), 8u);

    AEffect* record = effect->getAeffect();
    for (int i = 0; i < dvq::kNumParameters; ++i) {
        char fromController[64] = "", fromHost[64] = "";
        controller.displayText(i, fromController);
        record->dispatcher(record, effGetParamDisplay, i, 0, fromHost, 0.0f);
        EXPECT_STREQ(fromController, fromHost) << "parameter " << i;
    }
    record->dispatcher(record, effSetProgram, 0, 3, nullptr, 0.0f);
    char name[64] = "", hostName[64] = "";
    controller.programName(name);
    record->dispatcher(record, effGetProgramName, 0, 0, hostName, 0.0f);
    EXPECT_STREQ(name, hostName);
    EXPECT_STREQ(name, "Hard n Dry             ") << "space-filled, as the factory names are";
}

TEST_F(EffectInstanceTest, ProgramChangeRequestsEveryParameterRedraw) {
    effect->setProgram(4);
    EXPECT_EQ(editor()->pendingRedraws(), 1020u);
    EXPECT_EQ(host.callsOf(audioMasterAutomate).size(), 8u);
}

TEST_F(EffectInstanceTest, NewEditorWantsEverythingRedrawn) {
    EffectPtr other = makeEffect();
    EXPECT_EQ(dynamics(other).editorPanel()->pendingRedraws(), 0xFFFFFFFFu);
    EXPECT_EQ(other->getEditor(), static_cast<AEffEditor*>(dynamics(other).vst2Editor()));
}

TEST_F(EffectInstanceTest, EngineStartsStoppedWithoutBuffers) {
    const dvq::DynamicsEngine& engine = dynamics(effect).dynamicsEngine();
    EXPECT_EQ(engine.bufferLength(), 1024);
    EXPECT_EQ(engine.rateFactor(), 1.0);
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(engine.hasBuffers());
    EXPECT_EQ(engine.engineControls().scratchLeft, nullptr);
    EXPECT_EQ(engine.engineControls().scratchRight, nullptr);
    EXPECT_EQ(engine.detector(0).gainVector, nullptr);
    EXPECT_EQ(engine.detector(1).gainVector, nullptr);
    EXPECT_EQ(engine.minGain, 1.0f);
    EXPECT_EQ(engine.outputPeak, 0.0f);
    EXPECT_EQ(engine.clipHold, 0);
}

// An effect's engine and its panel each hold the scale.
TEST(MeterScaleUsers, FollowTheLiveInstances) {
    RecordingHost host;
    ASSERT_EQ(dvq::MeterScale::meterScaleUsers(), 0);
    const int builds = dvq::MeterScale::buildCount();
    {
        EffectPtr first = makeEffect();
        EffectPtr second = makeEffect();
        EXPECT_EQ(dvq::MeterScale::meterScaleUsers(), 4);
        EXPECT_EQ(dvq::MeterScale::buildCount(), builds + 1);
        first.reset();
        EXPECT_EQ(dvq::MeterScale::meterScaleUsers(), 2);
        EXPECT_EQ(dvq::MeterScale::position(3999), 188) << "the table outlives the first instance";
    }
    EXPECT_EQ(dvq::MeterScale::meterScaleUsers(), 0);
    EXPECT_EQ(dvq::MeterScale::position(602), 94) << "the table is never cleared";
    EffectPtr third = makeEffect();
    EXPECT_EQ(dvq::MeterScale::buildCount(), builds + 2);
}

}  // namespace
