// Cost of one editor frame on the in-memory window system: an idle frame
// (only the meters move) and a full redraw, and an editor's open with its
// first frame, at each of the panel's sizes (the argument: 0 for 100 %, 1
// for 150 %, 2 for 200 %, 3 for 300 %).
#include <benchmark/benchmark.h>

#include "engine/dynamics_engine.h"
#include "formats/vst2/vst2_effect.h"
#include "editor/dynamics_editor.h"
#include "editor/window_systems/headless_window_system.h"

namespace {

VstIntPtr VSTCALLBACK silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// The recording window system would grow its call log without end here, so
// the plain in-memory drawing with a minimal window is measured.
class BenchWindowSystem : public dvq::InMemoryGraphics {
public:
    void registerWindowClass() override {}
    void unregisterWindowClass() override {}
    dvq::WindowHandle createChildWindow(void*, int w, int h) override {
        window = std::make_unique<WindowPixels>(this, w, h);
        return this;
    }
    void destroyWindow(dvq::WindowHandle) override { window.reset(); }
    void resizeWindow(dvq::WindowHandle, int w, int h) override { resizeScreen(*window, w, h); }
    void attachEditor(dvq::WindowHandle, dvq::DynamicsEditor*) override {}
    dvq::SurfaceHandle windowSurface(dvq::WindowHandle) override { return &window->surface; }
    void releaseWindowSurface(dvq::WindowHandle, dvq::SurfaceHandle) override {}
    std::uintptr_t setTimer(dvq::WindowHandle, std::uintptr_t id, unsigned) override { return id; }
    void killTimer(dvq::WindowHandle, std::uintptr_t) override {}
    void showArrowCursor() override {}
    void captureMouse(dvq::WindowHandle) override {}
    void releaseMouse() override {}
    std::unique_ptr<WindowPixels> window;
};

constexpr double kFactors[] = {1.0, 1.5, 2.0, 3.0};

void editorFrame(benchmark::State& state, bool full) {
    BenchWindowSystem windows;
    dvq::useWindowSystem(&windows);
    auto* effect = static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(silentHost));
    dvq::DynamicsEditor* editor = effect->editorPanel();
    int parent = 0;
    editor->setHostScale(kFactors[state.range(0)]);
    editor->open(&parent);
    dvq::DynamicsEngine& engine = effect->dynamicsEngine();
    std::intptr_t result = 0;
    float level = 0.0f;
    for (auto _ : state) {
        // The engine reports a new reduction and peak each frame, as in play,
        // after the reset the last frame asked for, as the audio thread does.
        engine.performRequestedMeterReset();
        level = level > 0.9f ? 0.05f : level + 0.01f;
        engine.minGain = 1.0f - level;
        engine.outputPeak = level;
        if (full) editor->requestRedraw(dvq::kRedrawEverything);
        editor->handleMessage(dvq::kMessageTimer, dvq::DynamicsEditor::kTimerId, 0, result);
    }
    editor->close();
    AEffect* record = effect->getAeffect();
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    dvq::useWindowSystem(nullptr);
}

void idleEditorFrame(benchmark::State& state) { editorFrame(state, false); }
void fullEditorFrame(benchmark::State& state) { editorFrame(state, true); }
BENCHMARK(idleEditorFrame)->DenseRange(0, 3);
BENCHMARK(fullEditorFrame)->DenseRange(0, 3);

// The editor opening with no other open, so its size's graphics are decoded
// anew, and its first frame drawn whole.
void openAndFirstFrame(benchmark::State& state) {
    BenchWindowSystem windows;
    dvq::useWindowSystem(&windows);
    auto* effect = static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(silentHost));
    dvq::DynamicsEditor* editor = effect->editorPanel();
    editor->setHostScale(kFactors[state.range(0)]);
    int parent = 0;
    std::intptr_t result = 0;
    for (auto _ : state) {
        editor->open(&parent);
        editor->handleMessage(dvq::kMessageTimer, dvq::DynamicsEditor::kTimerId, 0, result);
        editor->close();
    }
    AEffect* record = effect->getAeffect();
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    dvq::useWindowSystem(nullptr);
}
BENCHMARK(openAndFirstFrame)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
