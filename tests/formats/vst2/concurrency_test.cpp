// The threads a host runs at once: audio, automation and program changes,
// and the editor's ticks and mouse. Nothing is locked; ThreadSanitizer
// builds check that every word they share is shared properly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/dynamics_engine.h"
#include "formats/vst2/vst2_effect.h"
#include "editor/dynamics_editor.h"
#include "editor/window_systems/headless_window_system.h"
#include "recording_host.h"
#include "test_signals.h"

namespace {

TEST(Concurrency, AudioAutomationAndEditorAtOnce) {
    RecordingHost host;
    dvq::HeadlessWindowSystem windows;
    windows.recording = false;
    dvq::useWindowSystem(&windows);
    auto* effect = static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(RecordingHost::callback()));
    AEffect* record = effect->getAeffect();
    record->dispatcher(record, effSetBlockSize, 0, 256, nullptr, 0.0f);
    record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, badSamples{0};
    std::thread audio([&] {
        std::vector<float> left = programmeSignal(256 * 64, 1, 2.0f), right = programmeSignal(256 * 64, 2, 2.0f);
        std::vector<float> outLeft(256), outRight(256);
        for (long block = 0; !stop; ++block) {
            const std::size_t at = (block % 64) * 256;
            float* inputs[2] = {&left[at], &right[at]};
            float* outputs[2] = {outLeft.data(), outRight.data()};
            record->processReplacing(record, inputs, outputs, 256);
            for (int i = 0; i < 256; ++i) {
                // Make-up is at most 101 and a gain at most 1.
                const bool inBounds = std::isfinite(outLeft[i]) && std::isfinite(outRight[i]) &&
                                      std::fabs(outLeft[i]) <= 101.0 * std::fabs(left[at + i]) * (1.0 + 1e-6) &&
                                      std::fabs(outRight[i]) <= 101.0 * std::fabs(right[at + i]) * (1.0 + 1e-6);
                if (!inBounds) ++badSamples;
            }
            ++blocks;
        }
    });
    std::thread automation([&] {
        TestRandom random(3);
        for (long n = 0; !stop; ++n) {
            record->setParameter(record, static_cast<VstInt32>(random.next() % 8), random.uniform(0.0f, 1.0f));
            if (n % 50 == 0) record->dispatcher(record, effSetProgram, 0, random.next() % 10, nullptr, 0.0f);
            record->getParameter(record, static_cast<VstInt32>(random.next() % 8));
            if (n % 16 == 0) std::this_thread::yield();
        }
    });
    std::thread editorThread([&] {
        dvq::DynamicsEditor* editor = effect->editorPanel();
        int parent = 0;
        ASSERT_TRUE(editor->open(&parent));
        dvq::WindowHandle window = editor->windowHandle();
        for (int n = 0; !stop; ++n) {
            const int y = 66 - (n % 40);
            windows.send(window, dvq::kMessageLeftButtonDown, 0, dvq::HeadlessWindowSystem::mousePosition(113, 66));
            windows.send(window, dvq::kMessageMouseMove, 0, dvq::HeadlessWindowSystem::mousePosition(113, y));
            windows.tick(window);
            windows.send(window, dvq::kMessageLeftButtonUp, 0, dvq::HeadlessWindowSystem::mousePosition(113, y));
            windows.send(window, dvq::kMessageLeftButtonDown, 0, dvq::HeadlessWindowSystem::mousePosition(190, 250));
            windows.send(window, dvq::kMessageLeftButtonUp, 0, dvq::HeadlessWindowSystem::mousePosition(190, 250));
            windows.tick(window);
        }
        editor->close();
    });

    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop = true;
    audio.join();
    automation.join();
    editorThread.join();
    EXPECT_GT(blocks.load(), 10);
    EXPECT_EQ(badSamples.load(), 0);
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    dvq::useWindowSystem(nullptr);
}

// Program changes from two threads at once, each 1,000 a second, as a
// host's automation and user-interface threads may send them: no program's
// slot may end up holding another program's values.
TEST(Concurrency, ProgramChangesFromTwoThreadsKeepEveryProgramIntact) {
    RecordingHost host;
    auto* effect = static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(RecordingHost::callback()));
    AEffect* record = effect->getAeffect();
    std::atomic<bool> stop{false};
    auto changer = [&](std::uint32_t seed) {
        TestRandom random(seed);
        while (!stop) {
            record->dispatcher(record, effSetProgram, 0, random.next() % 10, nullptr, 0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::thread first(changer, 1), second(changer, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    stop = true;
    first.join();
    second.join();
    for (int p = 0; p < 10; ++p)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(effect->pluginInstance().programValue(p, i), dvq::FactoryPresets[p][i]) << "program " << p << ", parameter " << i;

    // A host's change lands in the program current when it arrives, and only there.
    record->dispatcher(record, effSetProgram, 0, 2, nullptr, 0.0f);
    record->setParameter(record, 0, 0.3f);
    record->dispatcher(record, effSetProgram, 0, 4, nullptr, 0.0f);
    EXPECT_EQ(effect->pluginInstance().programValue(2, 0), 0.3f);
    EXPECT_EQ(effect->pluginInstance().programValue(4, 0), dvq::FactoryPresets[4][0]);
    EXPECT_EQ(record->getParameter(record, 0), dvq::FactoryPresets[4][0]);
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
