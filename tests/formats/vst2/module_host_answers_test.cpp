// Identity texts, capabilities, pins and the defaults of every other request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "effect_fixture.h"

namespace {

using HostAnswerTest = EffectFixture;

TEST_F(HostAnswerTest, IdentityTexts) {
    char name[64] = {};
    EXPECT_EQ(request(effGetEffectName, 0, 0, name), 1);
    EXPECT_STREQ(name, "Gmk-5804-DVQ");
    EXPECT_EQ(text(effGetProductString), "Gmk-5804-DVQ");
    EXPECT_EQ(text(effGetVendorString), "Orv v1.0");
    EXPECT_EQ(request(effGetVendorVersion), 1000);
    EXPECT_EQ(request(effGetPlugCategory), kPlugCategEffect);
}

TEST_F(HostAnswerTest, EveryCapabilityText) {
    const struct {
        const char* text;
        VstIntPtr answer;
    } table[] = {
        {"sendVstEvents", 0},       {"sendVstMidiEvent", 0},    {"sendVstTimeInfo", 0},
        {"receiveVstEvents", 0},    {"receiveVstMidiEvent", 0}, {"receiveVstTimeInfo", 0},
        {"offline", 0},             {"plugAsChannelInsert", 1}, {"plugAsSend", 1},
        {"mixDryWet", 0},           {"noRealTime", 0},          {"multipass", 0},
        {"metapass", 0},            {"1in1out", 1},             {"1in2out", 1},
        {"2in1out", 1},             {"2in2out", 1},             {"2in4out", 0},
        {"4in2out", 0},             {"4in4out", 0},             {"4in8out", 0},
        {"8in4out", 0},             {"8in8out", 0},             {"midiProgramNames", 0},
        {"conformsToWindowRules", 0}, {"bypass", 0},
        // Texts outside the table, compared whole and case-sensitively.
        {"2IN2OUT", -1},            {"2in2Out", -1},            {"2in2out ", -1},
        {" 2in2out", -1},           {"", -1},                   {"sendVstEvent", -1},
        {"hasCockosExtensions", -1}, {"receiveVstEvents\n", -1},
    };
    for (const auto& entry : table) {
        std::string query = entry.text;
        EXPECT_EQ(request(effCanDo, 0, 0, query.data()), entry.answer) << '"' << entry.text << '"';
    }
    EXPECT_TRUE(host.calls.empty()) << "the host is never asked what it can do";
}

TEST_F(HostAnswerTest, PinProperties) {
    for (VstInt32 opcode : {effGetInputProperties, effGetOutputProperties}) {
        for (VstInt32 pin : {0, 1}) {
            VstPinProperties properties;
            std::memset(&properties, '#', sizeof(properties));
            EXPECT_EQ(request(opcode, pin, 0, &properties), 1);
            EXPECT_STREQ(properties.label, pin == 0 ? "5804 1" : "5804 2");
            EXPECT_EQ(properties.flags, kVstPinIsActive | kVstPinIsStereo);
            EXPECT_EQ(properties.shortLabel[0], '#') << "the short label is not written";
        }
    }
}

TEST_F(HostAnswerTest, PinsOutsideTheTwoAreRefused) {
    for (VstInt32 opcode : {effGetInputProperties, effGetOutputProperties}) {
        for (VstInt32 pin : {2, 3, 100, -1, -100}) {
            VstPinProperties properties;
            std::memset(&properties, '#', sizeof(properties));
            EXPECT_EQ(request(opcode, pin, 0, &properties), 0) << "opcode " << opcode << " pin " << pin;
            const char* bytes = reinterpret_cast<const char*>(&properties);
            EXPECT_EQ(std::string(bytes, sizeof(properties)), std::string(sizeof(properties), '#'));
        }
    }
}

TEST_F(HostAnswerTest, DefaultAnswers) {
    for (VstInt32 i = 0; i < 8; ++i) EXPECT_EQ(request(effCanBeAutomated, i), 1) << i;
    EXPECT_EQ(request(effGetVstVersion), 2400);
    EXPECT_EQ(request(effGetTailSize), 0);
    EXPECT_EQ(request(effSetBypass, 0, 1), 0);
    EXPECT_EQ(request(effGetCurrentMidiProgram), -1);
    void* chunk = nullptr;
    EXPECT_EQ(request(effGetChunk, 0, 0, &chunk), 0);
    EXPECT_EQ(chunk, nullptr);
    char data[16] = {};
    EXPECT_EQ(request(effSetChunk, 0, sizeof(data), data), 0);
    EXPECT_EQ(request(effOpen), 0);
    EXPECT_EQ(request(effEditIdle), 0);
    EXPECT_EQ(request(effMainsChanged, 0, 0), 0);

    // Requests nobody answers.
    char buffer[64] = {};
    for (VstInt32 opcode : std::initializer_list<VstInt32>{9, effProcessEvents, effString2Parameter, effSetSpeakerArrangement, effVendorSpecific,
                            effGetParameterProperties, effEditKeyDown, effEditKeyUp, effSetEditKnobMode,
                            effBeginSetProgram, effEndSetProgram, effGetSpeakerArrangement, effStartProcess,
                            effStopProcess, effSetProcessPrecision, 80, 1000, -1})
        EXPECT_EQ(request(opcode, 0, 0, buffer), 0) << "opcode " << opcode;
    EXPECT_TRUE(host.calls.empty());
}

// On a desktop at 96 dpi (the Windows tests' prefix; on Linux, whatever the
// environment, no display and no GDK_SCALE) the panel is at 100 %.
TEST_F(HostAnswerTest, EditorRectangleIsAvailableBeforeOpening) {
#if !defined(_WIN32)
    struct Unset {
        explicit Unset(const char* name) : name(name), saved(std::getenv(name) ? std::getenv(name) : "") {
            had = std::getenv(name) != nullptr;
            unsetenv(name);
        }
        ~Unset() {
            if (had) setenv(name, saved.c_str(), 1);
        }
        const char* name;
        std::string saved;
        bool had = false;
    } display("DISPLAY"), scale("GDK_SCALE");
#endif
    ERect* rect = nullptr;
    EXPECT_EQ(request(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 300);
    EXPECT_EQ(rect->right, 226);
}

}  // namespace

namespace {

// A host's odd key values are answered, not converted past the int range.
TEST_F(HostAnswerTest, KeyRequestsTakeAnyFloat) {
    for (float modifiers : {5.3515e21f, -1e30f, std::numeric_limits<float>::quiet_NaN(), 3.0f})
        EXPECT_EQ(request(effEditKeyDown, 65, 0, nullptr, modifiers), 0);
}

}  // namespace
