// An effect with its editor open on the in-memory window system, and the
// decoded graphics to compare its pixels with.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/dynamics_engine.h"
#include "formats/vst2/vst2_effect.h"
#include "editor/dynamics_editor.h"
#include "editor/window_systems/headless_window_system.h"
#include "formats/vst2/vst2_editor.h"
#include "recording_host.h"

class EditorFixture : public ::testing::Test {
protected:
    using Pixels = dvq::HeadlessWindowSystem::Pixels;

    void SetUp() override {
        dvq::useWindowSystem(&windows);
        effect = createEffect();
        ASSERT_TRUE(editor()->open(&parentWindow));
        window = editor()->windowHandle();
        host.clear();
    }
    void TearDown() override {
        if (effect) closeEffect(effect);
        dvq::useWindowSystem(nullptr);
    }

    static dvq::Vst2Effect* createEffect() {
        return static_cast<dvq::Vst2Effect*>(dvq::createEffectInstance(RecordingHost::callback()));
    }
    static void closeEffect(dvq::Vst2Effect*& instance) {
        AEffect* record = instance->getAeffect();
        record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
        instance = nullptr;
    }

    dvq::DynamicsEditor* editor() { return effect->editorPanel(); }
    dvq::DynamicsEngine& engine() { return effect->dynamicsEngine(); }
    float value(int parameter) { return engine().parameter(parameter); }
    void hostSets(int parameter, float v) {
        AEffect* record = effect->getAeffect();
        record->setParameter(record, parameter, v);
    }

    // What the audio thread does at the start of its next block: the meter
    // reset the last frame asked for.
    void audioBlockStarts() { engine().performRequestedMeterReset(); }

    void tick(int count = 1) {
        for (int i = 0; i < count; ++i) windows.tick(window);
    }
    void press(int x, int y, bool right = false) {
        windows.send(window, right ? dvq::kMessageRightButtonDown : dvq::kMessageLeftButtonDown, 0,
                     dvq::HeadlessWindowSystem::mousePosition(x, y));
    }
    void move(int x, int y) {
        windows.send(window, dvq::kMessageMouseMove, 0, dvq::HeadlessWindowSystem::mousePosition(x, y));
    }
    void release(int x, int y, bool right = false) {
        windows.send(window, right ? dvq::kMessageRightButtonUp : dvq::kMessageLeftButtonUp, 0,
                     dvq::HeadlessWindowSystem::mousePosition(x, y));
    }
    const Pixels& screen() { return windows.screen(window); }

    static const Pixels& graphic(int slot) {
        static Pixels decoded[dvq::kNumGraphics];
        if (decoded[slot].width == 0) dvq::HeadlessWindowSystem::decodeResource(dvq::kFirstGraphicResource + slot, decoded[slot]);
        return decoded[slot];
    }
    // Whether a rectangle of the screen shows a rectangle of a picture.
    static bool shows(const Pixels& screen, int x, int y, int w, int h, const Pixels& picture, int px, int py) {
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                for (int c = 0; c < 3; ++c)
                    if (screen.at(x + column, y + row)[c] != picture.at(px + column, py + row)[c]) return false;
        return true;
    }
    // Which knob frame a knob square shows: background AND mask OR frame.
    int knobFrame(const dvq::KnobLayout& knob) {
        const Pixels& background = graphic(dvq::kGraphicBackground);
        const Pixels& strip = graphic(dvq::kGraphicKnob);
        for (int frame = 1; frame <= dvq::kKnobFrames; ++frame) {
            bool same = true;
            for (int y = 0; y < knob.size && same; ++y)
                for (int x = 0; x < knob.size && same; ++x)
                    for (int c = 0; c < 3 && same; ++c) {
                        const std::uint8_t composed = (background.at(knob.x + x, knob.y + y)[c] & strip.at(x, y)[c]) |
                                                      strip.at(frame * knob.size + x, y)[c];
                        same = screen().at(knob.x + x, knob.y + y)[c] == composed;
                    }
            if (same) return frame;
        }
        return -1;
    }
    int switchFrame(const dvq::SwitchLayout& s) {
        for (int frame = 0; frame < 2; ++frame)
            if (shows(screen(), s.x, s.y, s.width, s.height, graphic(s.graphic), frame * s.width, 0)) return frame;
        return -1;
    }
    // How many LED rows are fully lit, and the frame of the row below them.
    std::pair<int, int> ledColumn() {
        const Pixels& leds = graphic(dvq::kGraphicLeds);
        int lit = 0;
        while (lit < dvq::kLedRows &&
               shows(screen(), dvq::kLedX, dvq::kLedY + lit * dvq::kLedPitch, dvq::kLedWidth, dvq::kLedHeight, leds,
                     (dvq::kLedFrames - 1) * dvq::kLedWidth, 0))
            ++lit;
        for (int frame = 0; frame < dvq::kLedFrames && lit < dvq::kLedRows; ++frame)
            if (shows(screen(), dvq::kLedX, dvq::kLedY + lit * dvq::kLedPitch, dvq::kLedWidth, dvq::kLedHeight, leds,
                      frame * dvq::kLedWidth, 0))
                return {lit, frame};
        return {lit, -1};
    }
    // The row the output marks stand beside, -1 if none.
    int markRow() {
        for (int row = 0; row < dvq::kLedRows; ++row)
            if (shows(screen(), dvq::kMarkLeftX, dvq::kMarkY + row * dvq::kLedPitch, dvq::kMarkWidth, dvq::kMarkHeight,
                      graphic(dvq::kGraphicOutLeft), 0, 0) &&
                shows(screen(), dvq::kMarkRightX, dvq::kMarkY + row * dvq::kLedPitch, dvq::kMarkWidth,
                      dvq::kMarkHeight, graphic(dvq::kGraphicOutRight), 0, 0))
                return row;
        return -1;
    }

    dvq::HeadlessWindowSystem windows;
    RecordingHost host;
    dvq::Vst2Effect* effect = nullptr;
    dvq::WindowHandle window = nullptr;
    int parentWindow = 0;
};
