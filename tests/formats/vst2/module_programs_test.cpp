// The program bank as a host sees it: selection, names, edits.
#include <gtest/gtest.h>

#include "effect_fixture.h"

namespace {

using ProgramTest = EffectFixture;

const char* const kFactoryNames[10] = {"default", "Peaks Delight", "Firm Control", "Hard n Dry", "Push it",
                                       "empty 1", "empty 2",       "empty 3",      "empty 4",    "empty 5"};

TEST_F(ProgramTest, FactoryBankIsListedWithSpaceFilledNames) {
    EXPECT_EQ(request(effGetProgram), 0);
    EXPECT_EQ(text(effGetProgramName), padded("default", 23));
    for (int p = 0; p < 10; ++p) {
        char name[64] = {};
        EXPECT_EQ(request(effGetProgramNameIndexed, p, 12345, name), 1) << "program " << p;
        EXPECT_EQ(std::string(name), padded(kFactoryNames[p], 23));
    }
}

TEST_F(ProgramTest, IndexedNamesOutsideTheBankAreRefused) {
    for (VstInt32 index : {10, 11, -1, -1000}) {
        MarkedBuffer buffer;
        EXPECT_EQ(request(effGetProgramNameIndexed, index, 0, buffer.bytes), 0) << index;
        EXPECT_TRUE(buffer.untouched()) << index;
    }
}

TEST_F(ProgramTest, SelectingAProgramAppliesAndAnnouncesItsValues) {
    request(effSetProgram, 0, 3);
    const float expected[8] = {0.5775f, 0.1925f, 0, 1, 1, 1, 1, 0};
    EXPECT_EQ(request(effGetProgram), 3);
    std::vector<HostCall> automations = host.callsOf(audioMasterAutomate);
    ASSERT_EQ(automations.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(get(i), expected[i]) << "parameter " << i;
        EXPECT_EQ(automations[i].index, i);
        EXPECT_EQ(automations[i].opt, expected[i]);
    }
    EXPECT_EQ(host.calls.size(), 8u);
    EXPECT_EQ(text(effGetParamDisplay, 0), "57.7");
    EXPECT_EQ(text(effGetParamDisplay, 5), "On");
}

TEST_F(ProgramTest, EditsStayInTheirProgram) {
    request(effSetProgram, 0, 1);
    set(0, 0.6f);
    request(effSetProgram, 0, 2);
    EXPECT_EQ(get(0), 0.465f);
    EXPECT_EQ(get(3), 1.0f);
    request(effSetProgram, 0, 1);
    EXPECT_EQ(get(0), 0.6f);
    EXPECT_EQ(get(3), 0.0f);
}

TEST_F(ProgramTest, SelectionOutsideTheBankIsIgnored) {
    request(effSetProgram, 0, 4);
    host.clear();
    for (VstIntPtr program : {10, 11, -1, 1 << 20}) {
        request(effSetProgram, 0, program);
        EXPECT_EQ(request(effGetProgram), 4);
    }
    EXPECT_EQ(get(2), 1.0f);
    EXPECT_EQ(get(1), 0.225f);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(ProgramTest, RenamingChangesOnlyTheCurrentProgram) {
    request(effSetProgram, 0, 2);
    char name[] = "My Bus";
    request(effSetProgramName, 0, 0, name);
    EXPECT_EQ(text(effGetProgramName), "My Bus");
    EXPECT_EQ(text(effGetProgramNameIndexed, 2), "My Bus");
    for (int p : {0, 1, 3, 9}) EXPECT_EQ(text(effGetProgramNameIndexed, p), padded(kFactoryNames[p], 23));
}

TEST_F(ProgramTest, LongNamesAreCutToTwentyThreeCharacters) {
    std::string longName(300, 'x');
    longName.replace(0, 26, "abcdefghijklmnopqrstuvwxyz");
    request(effSetProgramName, 0, 0, longName.data());
    EXPECT_EQ(text(effGetProgramName), "abcdefghijklmnopqrstuvw");
    EXPECT_EQ(text(effGetProgramNameIndexed, 1), padded("Peaks Delight", 23)) << "the next record is intact";
}

// A host may close the effect from inside one of its own calls: here from
// the first report of a program change. The effect goes once that call
// returns, it tells the host nothing more, and nothing of it is used after
// it is freed (the sanitizer builds run this).
VstIntPtr VSTCALLBACK closingHost(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float);
int automationsHeard = 0;
bool closeOnAutomate = false;

VstIntPtr VSTCALLBACK closingHost(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return kVstVersion;
    if (opcode != audioMasterAutomate || !effect) return 0;
    ++automationsHeard;
    if (closeOnAutomate) {
        closeOnAutomate = false;
        EXPECT_EQ(dispatch(effect, effClose), 1);
    }
    return 0;
}

TEST(ProgramChangeClose, AHostClosingTheEffectInsideAReportEndsItWhenTheCallReturns) {
    AEffect* effect = moduleUnderTest().createInstance(closingHost);
    ASSERT_NE(effect, nullptr);
    automationsHeard = 0;
    closeOnAutomate = true;
    dispatch(effect, effSetProgram, 0, 3);
    EXPECT_EQ(automationsHeard, 1) << "the host hears nothing after it closed the effect";
}

}  // namespace
