// What the host entries do when something inside fails or the host's
// floating-point state is unusual: memory running out in a block-size change
// or an editor's open, and the host's rounding mode. The effect is driven
// in-process through its AEffect record, so that its allocations can be
// made to fail.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "engine/dynamics_engine.h"
#include "formats/vst2/vst2_effect.h"
#include "editor/dynamics_editor.h"
#include "editor/window_systems/headless_window_system.h"
#include "recording_host.h"
#include "host_floating_point.h"
#include "test_signals.h"

namespace {

class EntryGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        dvq::useWindowSystem(&windows);
        windows.recording = false;  // its call log would allocate too
        effect.reset(static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(RecordingHost::callback())));
        ASSERT_NE(effect, nullptr);
        record = effect->getAeffect();
    }
    void TearDown() override {
        stopFailingAllocations();
        if (effect) record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
        effect.release();  // deleted by effClose
        dvq::useWindowSystem(nullptr);
    }

    VstIntPtr request(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return record->dispatcher(record, opcode, 0, value, ptr, opt);
    }
    void start(VstInt32 blockSize) {
        request(effSetSampleRate, 0, nullptr, 48000.0f);
        request(effSetBlockSize, blockSize);
        request(effMainsChanged, 1);
    }
    // The signal in host blocks of blockFrames.
    std::vector<float> render(const std::vector<float>& input, int blockFrames) {
        std::vector<float> left(input.size()), right(input.size());
        for (std::size_t done = 0; done < input.size(); done += blockFrames) {
            const int frames = static_cast<int>(std::min<std::size_t>(blockFrames, input.size() - done));
            float* inputs[2] = {const_cast<float*>(&input[done]), const_cast<float*>(&input[done])};
            float* outputs[2] = {&left[done], &right[done]};
            record->processReplacing(record, inputs, outputs, frames);
        }
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    RecordingHost host;
    dvq::HeadlessWindowSystem windows;
    std::unique_ptr<dvq::Vst2Effect> effect;
    AEffect* record = nullptr;
};

// Each of the four buffer allocations refused in turn, and all of them: the
// request answers 0, and the effect goes on with its previous buffers and
// block size, producing exactly what it produced before.
TEST_F(EntryGuardTest, BlockSizeChangeWithoutMemoryKeepsThePreviousBuffers) {
    request(effSetProgram, 4);
    const std::vector<float> input = programmeSignal(3000, 5);
    start(256);
    const std::vector<float> reference = render(input, 256);
    const int recordedSize = effect->getBlockSize();
    const int bufferFrames = effect->dynamicsEngine().bufferLength();

    struct Refusal {
        long nth;
        bool onward;
    } const refusals[] = {{1, false}, {2, false}, {3, false}, {4, false}, {1, true}};
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(testing::Message() << "allocation " << refusal.nth << (refusal.onward ? " onward" : ""));
        request(effMainsChanged, 0);
        const long refusedBefore = refusedAllocations();
        VstIntPtr answer = -1;
        {
            FailingAllocations failing(refusal.nth, refusal.onward);
            EXPECT_NO_THROW(answer = request(effSetBlockSize, 4096));
        }
        EXPECT_GT(refusedAllocations(), refusedBefore);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(effect->getBlockSize(), recordedSize);
        EXPECT_EQ(effect->dynamicsEngine().bufferLength(), bufferFrames);
        request(effMainsChanged, 1);
        EXPECT_EQ(render(input, 256), reference);
    }

    // With memory back, the change takes effect.
    request(effMainsChanged, 0);
    request(effSetBlockSize, 4096);
    EXPECT_EQ(effect->getBlockSize(), 4096 + (recordedSize - 256));
}

// Opens the editor with each allocation inside the open refused in turn,
// until an open needs none of the refused ones; then closes it. Each refused
// open must answer 0 without throwing, the last one 1; with leftovers, a
// refused open must also leave no window and no editor counted as open.
// Prints what went wrong and exits with the count of it: the tests run it in
// a child process, because an editor left half-open corrupts the editor
// bookkeeping that every other test in the program shares.
[[noreturn]] void openUnderRefusals(AEffect* record, dvq::DynamicsEditor& editor,
                                    const dvq::HeadlessWindowSystem& windows, bool leftovers) {
    int problems = 0;
    auto problem = [&](const char* what, long nth) {
        std::fprintf(stderr, "allocation %ld refused: %s\n", nth, what);
        ++problems;
    };
    int parent = 0;
    const int editorsBefore = dvq::DynamicsEditor::openEditorCount();
    bool refused = true;
    long nth = 1;
    for (; refused && nth < 10000; ++nth) {
        const long refusedBefore = refusedAllocations();
        VstIntPtr answer = -1;
        try {
            const FailingAllocations failing(nth);
            answer = record->dispatcher(record, effEditOpen, 0, 0, &parent, 0.0f);
        } catch (...) {
            problem("an exception reached the host", nth);
        }
        refused = refusedAllocations() != refusedBefore;
        if (answer != (refused ? 0 : 1)) problem(refused ? "the open did not answer 0" : "the open failed", nth);
        if (refused && leftovers) {
            if (editor.windowHandle() != nullptr) problem("the editor keeps a window", nth);
            if (windows.liveWindows() != 0) problem("a window is left", nth);
            if (dvq::DynamicsEditor::openEditorCount() != editorsBefore) problem("the editor count changed", nth);
        }
    }
    if (nth <= 2) problem("the open allocated nothing", nth);
    record->dispatcher(record, effEditClose, 0, 0, nullptr, 0.0f);
    if (leftovers && (windows.liveWindows() != 0 || dvq::DynamicsEditor::openEditorCount() != editorsBefore))
        problem("something is left after the last close", nth);
    std::exit(problems);
}

TEST_F(EntryGuardTest, EditorOpenWithoutMemoryAnswersZero) {
    EXPECT_EXIT(openUnderRefusals(record, *effect->editorPanel(), windows, false), testing::ExitedWithCode(0), "");
}

// And an open that throws part way undoes its window, surfaces and editor
// count, as one refused a window does.
TEST_F(EntryGuardTest, EditorOpenWithoutMemoryLeavesNoWindow) {
    EXPECT_EXIT(openUnderRefusals(record, *effect->editorPanel(), windows, true), testing::ExitedWithCode(0), "");
}

// Rounding down, up or toward zero, with or without flushing, the host gets
// the bits it gets when rounding to nearest, and its own mode back after
// every call.
TEST_F(EntryGuardTest, HostRoundingModeDoesNotChangeTheOutput) {
    const std::vector<float> input = programmeSignal(4000, 8);
    auto run = [&](const HostFloatingPointMode& mode) {
        std::vector<float> output;
        {
            const HostFloatingPointScope host(mode);
            request(effMainsChanged, 0);
            request(effSetProgram, 3);
            record->setParameter(record, 0, 0.613f);  // mapped under the host's mode
            record->setParameter(record, 1, 0.37f);
            EXPECT_TRUE(host.unchanged());
            start(256);
            EXPECT_TRUE(host.unchanged());
            output = render(input, 256);
            EXPECT_TRUE(host.unchanged());
        }
        return output;
    };
    const std::vector<float> reference = run(HostFloatingPointMode{FE_TONEAREST, false});
    for (const HostFloatingPointMode& mode : allHostFloatingPointModes()) {
        SCOPED_TRACE(mode.describe());
        EXPECT_EQ(run(mode), reference);
    }
}

}  // namespace
