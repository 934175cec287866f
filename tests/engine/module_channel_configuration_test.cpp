// Which channels are analysed and written, from "Chan Mode", "Chan Select",
// the host's pin answers and the buffer pointers of each block.
#include <gtest/gtest.h>

#include <utility>

#include "effect_fixture.h"
#include "test_signals.h"

namespace {

constexpr float kUntouched = 9.0f;

class ChannelConfigurationTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        request(effSetProgram, 0, 3);  // reduction, boost and gate, so channels differ audibly
        set(4, 0.0f);                  // unlinked, so each processed channel stands on its own
        input = {programmeSignal(3000, 21), programmeSignal(3000, 77)};
        reference = processedAlone();
    }

    // Each channel processed by itself: stereo, unlinked, everything connected.
    Stereo processedAlone() {
        set(6, 0.0f);
        set(7, 0.0f);
        start();
        Stereo output = render(input, 500);
        request(effMainsChanged, 0, 0);
        set(6, 1.0f);  // back to "Auto"
        return output;
    }

    // What an output carried: 'L' or 'R' for a processed channel, '-' untouched.
    char source(const std::vector<float>& output) {
        if (output == reference.left) return 'L';
        if (output == reference.right) return 'R';
        if (output == std::vector<float>(output.size(), kUntouched)) return '-';
        return '?';
    }
    std::string sources(const Stereo& output) { return {source(output.left), source(output.right)}; }

    Stereo input, reference;
};

TEST_F(ChannelConfigurationTest, DecisionTable) {
    const VstIntPtr yes = 0, no = 1;  // the host's pin answers
    const struct {
        const char* name;
        float chanMode, chanSelect;
        VstIntPtr in0, in1, out0, out1;
        const char* expected;
    } cases[] = {
        {"auto, all connected", 1.0f, 0.0f, yes, yes, yes, yes, "LR"},
        {"auto, no input connected", 1.0f, 0.0f, no, no, yes, yes, "LR"},
        {"auto, only input 0", 1.0f, 0.0f, yes, no, yes, yes, "LL"},
        {"auto, only input 1", 1.0f, 0.0f, no, yes, yes, yes, "RR"},
        {"auto ignores chan select", 1.0f, 1.0f, yes, yes, yes, yes, "LR"},
        {"force stereo", 0.0f, 0.4999f, no, yes, yes, yes, "LR"},
        {"force left", 0.0f, 0.75f, no, yes, yes, yes, "LL"},
        {"force right", 0.99f, 1.0f, yes, no, yes, yes, "RR"},
        {"only output 0", 1.0f, 0.0f, yes, yes, yes, no, "L-"},
        {"only output 1", 1.0f, 0.0f, yes, yes, no, yes, "-R"},
        {"no output connected", 1.0f, 0.0f, yes, yes, no, no, "LR"},
        {"only output 1, force left", 0.0f, 0.5f, yes, yes, no, yes, "-L"},
        {"only output 0, only input 1", 1.0f, 0.0f, no, yes, yes, no, "R-"},
    };
    for (const auto& c : cases) {
        host.pinAnswers[0][0] = c.in0;
        host.pinAnswers[0][1] = c.in1;
        host.pinAnswers[1][0] = c.out0;
        host.pinAnswers[1][1] = c.out1;
        set(6, c.chanMode);
        set(7, c.chanSelect);
        request(effMainsChanged, 0, 1);
        EXPECT_EQ(sources(render(input, 500, kUntouched)), c.expected) << c.name;
        request(effMainsChanged, 0, 0);
    }
}

TEST_F(ChannelConfigurationTest, PinsAreAskedInOrder) {
    std::vector<std::pair<VstInt32, bool>> asked;
    host.pinAnswer = [&](VstInt32 pin, bool output) -> VstIntPtr {
        asked.emplace_back(pin, output);
        return pin == 0 ? 0 : 1;  // only pin 0 connected, on both sides
    };
    request(effMainsChanged, 0, 1);
    const std::vector<std::pair<VstInt32, bool>> autoOrder = {{1, false}, {0, false}, {0, false}, {1, false},
                                                              {1, true},  {0, true},  {0, true},  {1, true}};
    EXPECT_EQ(asked, autoOrder);

    asked.clear();
    set(6, 0.0f);
    request(effMainsChanged, 0, 1);
    const std::vector<std::pair<VstInt32, bool>> forceOrder = {{1, true}, {0, true}, {0, true}, {1, true}};
    EXPECT_EQ(asked, forceOrder) << "Force asks nothing about the inputs";
}

// Answers that differ and then agree name no single channel: both stay on.
TEST_F(ChannelConfigurationTest, AnswersThatChangeKeepStereo) {
    int asks = 0;
    host.pinAnswer = [&](VstInt32 pin, bool) -> VstIntPtr {
        ++asks;
        const bool firstPair = (asks - 1) % 4 < 2;
        return firstPair && pin == 1 ? 0 : 1;  // first: only pin 1; then: neither
    };
    request(effMainsChanged, 0, 1);
    EXPECT_EQ(sources(render(input, 500, kUntouched)), "LR");
}

TEST_F(ChannelConfigurationTest, ChangesWaitForTheNextResume) {
    request(effMainsChanged, 0, 1);
    set(6, 0.0f);
    set(7, 1.0f);  // "Right", not yet applied
    EXPECT_EQ(sources(render(input, 500, kUntouched)), "LR");
}

class SharedBufferTest : public ChannelConfigurationTest {
protected:
    // One signal on both inputs, as a host passes a mono track.
    Stereo renderMono(const std::vector<float>& mono, bool distinctLater = false) {
        Stereo output{std::vector<float>(mono.size(), kUntouched), std::vector<float>(mono.size(), kUntouched)};
        for (std::size_t done = 0; done < mono.size(); done += 500) {
            const float* right = distinctLater && done > 0 ? &input.right[done] : &mono[done];
            process(&mono[done], right, &output.left[done], &output.right[done], 500);
        }
        return output;
    }
};

TEST_F(SharedBufferTest, OneInputPointerIsAnalysedOnceAndSentToBoth) {
    request(effMainsChanged, 0, 1);
    EXPECT_EQ(sources(renderMono(input.left)), "LL");
    request(effMainsChanged, 0, 1);
    EXPECT_EQ(sources(renderMono(input.left, true)), "LL") << "distinct pointers later do not undo it";
    request(effMainsChanged, 0, 1);
    EXPECT_EQ(sources(render(input, 500, kUntouched)), "LR") << "until the next resume";
}

TEST_F(SharedBufferTest, OneInputPointerWithOnlyTheRightPinStillSounds) {
    host.pinAnswers[0][0] = 1;  // only input 1 connected
    request(effMainsChanged, 0, 1);
    Stereo output = renderMono(input.right);
    EXPECT_EQ(sources(output), "RR");
}

TEST_F(SharedBufferTest, OneOutputBufferIsWrittenOnce) {
    const struct {
        float chanMode, chanSelect;
        VstIntPtr out0;
        char expected;
    } cases[] = {
        {1.0f, 0.0f, 0, 'L'},  // own channels: the left result
        {0.0f, 0.5f, 0, 'L'},  // left to both
        {0.0f, 1.0f, 0, 'R'},  // right to both
        {1.0f, 0.0f, 1, 'R'},  // only output 1 connected: its own channel, not silence
    };
    for (const auto& c : cases) {
        set(6, c.chanMode);
        set(7, c.chanSelect);
        host.pinAnswers[1][0] = c.out0;
        request(effMainsChanged, 0, 1);
        std::vector<float> shared(input.left.size(), kUntouched);
        for (std::size_t done = 0; done < shared.size(); done += 500)
            process(&input.left[done], &input.right[done], &shared[done], &shared[done], 500);
        EXPECT_EQ(source(shared), c.expected) << c.chanMode << " " << c.chanSelect << " " << c.out0;
        request(effMainsChanged, 0, 0);
    }
}

}  // namespace
