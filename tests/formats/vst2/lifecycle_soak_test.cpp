// Thousands of instances and editor windows come and go; the process-wide
// counts return to zero and nothing is left behind (LeakSanitizer builds
// check the memory too).
#include <gtest/gtest.h>

#include <vector>

#include "engine/dynamics_engine.h"
#include "formats/vst2/vst2_effect.h"
#include "editor/dynamics_editor.h"
#include "editor/window_systems/headless_window_system.h"
#include "engine/meter_scale.h"
#include "recording_host.h"
#include "test_signals.h"

namespace {

TEST(LifecycleSoak, InstancesAndEditorsComeAndGo) {
    RecordingHost host;
    dvq::HeadlessWindowSystem windows;
    windows.recording = false;
    dvq::useWindowSystem(&windows);
    const std::vector<float> signal = programmeSignal(600, 4);
    std::vector<float> out(600), out2(600);
    int parent = 0;
    for (int cycle = 0; cycle < 3000; ++cycle) {
        auto* effect = static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(RecordingHost::callback()));
        AEffect* record = effect->getAeffect();
        if (cycle % 2) {
            record->dispatcher(record, effSetBlockSize, 0, 128 + cycle % 500, nullptr, 0.0f);
            record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
            float* inputs[2] = {const_cast<float*>(signal.data()), const_cast<float*>(signal.data())};
            float* outputs[2] = {out.data(), out2.data()};
            record->processReplacing(record, inputs, outputs, 600);
        }
        if (cycle % 3 != 0) {
            for (int open = 0; open < 1 + cycle % 3; ++open) {
                ASSERT_EQ(record->dispatcher(record, effEditOpen, 0, 0, &parent, 0.0f), 1);
                windows.tick(effect->editorPanel()->windowHandle());
                if (open % 2 == 0) record->dispatcher(record, effEditClose, 0, 0, nullptr, 0.0f);
            }
        }
        record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);  // an editor left open is closed too
        ASSERT_EQ(dvq::MeterScale::meterScaleUsers(), 0) << "cycle " << cycle;
        ASSERT_EQ(dvq::DynamicsEditor::openEditorCount(), 0) << "cycle " << cycle;
    }
    EXPECT_EQ(windows.liveWindows(), 0u);
    EXPECT_EQ(windows.liveSurfaces(), 0u);
    EXPECT_EQ(windows.liveBitmaps(), 0u);
    EXPECT_FALSE(windows.classRegistered());
    dvq::useWindowSystem(nullptr);
}

}  // namespace
