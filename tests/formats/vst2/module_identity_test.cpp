// Creating and deleting instances through the module's entry points.
#include <gtest/gtest.h>

#include "effect_fixture.h"

namespace {

TEST(ModuleEntry, NewInstanceReportsItsIdentity) {
    RecordingHost host;
    AEffect* effect = moduleUnderTest().createInstance(RecordingHost::callback());
    ASSERT_NE(effect, nullptr);

    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numPrograms, 10);
    EXPECT_EQ(effect->numParams, 8);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->flags, effFlagsHasEditor | effFlagsCanMono | effFlagsCanReplacing);
    EXPECT_EQ(effect->flags, 25);
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_EQ(effect->realQualities, 0);
    EXPECT_EQ(effect->offQualities, 0);
    EXPECT_EQ(effect->ioRatio, 1.0f);
    EXPECT_EQ(effect->uniqueID, 0x476D4476);  // 'GmDv'
    EXPECT_EQ(effect->version, 1);
    EXPECT_NE(effect->object, nullptr);
    EXPECT_NE(effect->dispatcher, nullptr);
    EXPECT_NE(effect->process, nullptr);
    EXPECT_NE(effect->processReplacing, nullptr);
    EXPECT_NE(effect->setParameter, nullptr);
    EXPECT_NE(effect->getParameter, nullptr);
    EXPECT_EQ(dispatch(effect, effGetProgram), 0);

    EXPECT_EQ(dispatch(effect, effClose), 1);
}

TEST(ModuleEntry, ConstructionAnnouncesProgramZeroOnce) {
    RecordingHost host;
    AEffect* effect = moduleUnderTest().createInstance(RecordingHost::callback());
    ASSERT_NE(effect, nullptr);

    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front().opcode, audioMasterVersion);
    EXPECT_EQ(host.calls.front().effect, nullptr);

    const float program0[8] = {0, 0, 0, 0, 1, 0, 1, 0};
    std::vector<HostCall> automations = host.callsOf(audioMasterAutomate);
    ASSERT_EQ(automations.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(automations[i].index, i);
        EXPECT_EQ(automations[i].opt, program0[i]);
        EXPECT_EQ(automations[i].effect, effect);
        EXPECT_EQ(effect->getParameter(effect, i), program0[i]);
    }
    EXPECT_EQ(host.calls.size(), 9u) << "only the version question and the eight automations";
    dispatch(effect, effClose);
}

TEST(ModuleEntry, HostWithoutVersionGetsNoInstance) {
    RecordingHost host;
    host.versionAnswer = 0;
    EXPECT_EQ(moduleUnderTest().entry()(RecordingHost::callback()), nullptr);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].opcode, audioMasterVersion);
}

TEST(ModuleEntry, NullHostCallbackGetsNoInstance) {
    EXPECT_EQ(moduleUnderTest().entry()(nullptr), nullptr);
}

TEST(ModuleEntry, MainAndVSTPluginMainAreOneFunction) {
    const PluginModule& module = moduleUnderTest();
    void* pluginMain = module.symbol("VSTPluginMain");
    void* main = module.symbol("main");
    ASSERT_NE(pluginMain, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(pluginMain, main);

    RecordingHost host;
    AEffect* first = reinterpret_cast<PluginEntryProc>(pluginMain)(RecordingHost::callback());
    AEffect* second = reinterpret_cast<PluginEntryProc>(main)(RecordingHost::callback());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->uniqueID, second->uniqueID);
    EXPECT_EQ(first->flags, second->flags);
    EXPECT_EQ(host.callsOf(audioMasterAutomate).size(), 16u);
    dispatch(first, effClose);
    dispatch(second, effClose);
}

TEST(ModuleEntry, InstancesAreIndependentAndOutliveEachOther) {
    RecordingHost host;
    const PluginModule& module = moduleUnderTest();
    AEffect* first = module.createInstance(RecordingHost::callback());
    AEffect* second = module.createInstance(RecordingHost::callback());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    first->setParameter(first, 0, 0.25f);
    dispatch(second, effSetProgram, 0, 3);
    EXPECT_EQ(first->getParameter(first, 0), 0.25f);
    EXPECT_EQ(second->getParameter(second, 0), 0.5775f);

    dispatch(first, effClose);
    EXPECT_EQ(second->getParameter(second, 1), 0.1925f);
    EXPECT_EQ(dispatchText(second, effGetProgramName), padded("Hard n Dry", 23));
    AEffect* third = module.createInstance(RecordingHost::callback());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->getParameter(third, 0), 0.0f);
    dispatch(second, effClose);
    dispatch(third, effClose);
}

}  // namespace
