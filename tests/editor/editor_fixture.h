// The editor open on the in-memory window system, and the decoded graphics
// to compare its pixels with: an effect's editor (EditorFixture), or a panel
// with a controller of the test's own (PanelFixture).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "engine/dynamics_engine.h"
#include "formats/vst2/vst2_effect.h"
#include "editor/dynamics_editor.h"
#include "editor/window_systems/headless_window_system.h"
#include "formats/vst2/vst2_editor.h"
#include "panel_controller.h"
#include "recording_host.h"

// What the panel shows, as a test names it: each control's frame, the LED
// rows fully lit and the frame of the row above them (-1 for none), the row
// the output marks stand beside and the clip LED's frame (-1 when dark).
struct PanelView {
    int knobFrames[2];
    int switchFrames[4];  // in the layout's order
    int litRows, nextRowFrame;
    int markRow;
    int clipFrame;
};

class HeadlessPanelTest : public ::testing::Test {
protected:
    using Pixels = dvq::HeadlessWindowSystem::Pixels;

    virtual dvq::DynamicsEditor* editor() = 0;
    // Opens at the host's factor the test set in openingFactor, on a desktop
    // of that density (for an adapter that lets the desktop decide).
    void openPanel() {
        windows.desktopFactor = openingFactor;
        editor()->setHostScale(openingFactor);
        ASSERT_TRUE(editor()->open(&parentWindow));
        window = editor()->windowHandle();
    }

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
    void click(int x, int y, bool right = false) {
        press(x, y, right);
        release(x, y, right);
    }
    const Pixels& screen() { return windows.screen(window); }

    // A graphic as the module embeds it for a size.
    static const Pixels& graphic(int slot, int scale = dvq::kScale100) {
        static Pixels decoded[dvq::kPanelScaleCount][dvq::kNumGraphics];
        Pixels& picture = decoded[scale][slot];
        if (picture.width == 0) dvq::HeadlessWindowSystem::decodeResource(dvq::graphicResource(slot, scale), picture);
        return picture;
    }
    // Whether a rectangle of the screen shows a rectangle of a picture.
    static bool shows(const Pixels& screen, int x, int y, int w, int h, const Pixels& picture, int px, int py) {
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                for (int c = 0; c < 3; ++c)
                    if (screen.at(x + column, y + row)[c] != picture.at(px + column, py + row)[c]) return false;
        return true;
    }
    // The panel in a view, composed from the pictures of one size alone: the
    // background, each knob's frame ANDed with its mask and ORed over it,
    // each switch's frame, the LEDs, marks and clip LED at their rows, every
    // position of the layout at that size and every frame as its picture
    // divides into frames.
    static Pixels composedPanel(int scale, const PanelView& view) {
        auto px = [&](int length) { return dvq::scaled(length, scale); };
        Pixels panel = graphic(dvq::kGraphicBackground, scale);
        auto put = [&](int x, int y, int c) -> std::uint8_t& {
            return panel.bgr[(std::size_t(y) * panel.width + x) * 3 + c];
        };
        auto copy = [&](const Pixels& from, int fromX, int fromY, int w, int h, int x, int y) {
            for (int row = 0; row < h; ++row)
                for (int column = 0; column < w; ++column)
                    for (int c = 0; c < 3; ++c) put(x + column, y + row, c) = from.at(fromX + column, fromY + row)[c];
        };
        for (int i = 0; i < 2; ++i) {
            const dvq::KnobLayout& k = dvq::KnobLayouts[i];
            const Pixels& strip = graphic(k.graphic, scale);
            const int side = strip.height, frame = view.knobFrames[i];
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    for (int c = 0; c < 3; ++c) {
                        std::uint8_t& p = put(px(k.x) + x, px(k.y) + y, c);
                        p = static_cast<std::uint8_t>((p & strip.at(x, y)[c]) | strip.at(frame * side + x, y)[c]);
                    }
        }
        for (int i = 0; i < 4; ++i) {
            const dvq::SwitchLayout& s = dvq::SwitchLayouts[i];
            const Pixels& frames = graphic(s.graphic, scale);
            const int w = frames.width / 2;
            copy(frames, view.switchFrames[i] * w, 0, w, frames.height, px(s.x), px(s.y));
        }
        const Pixels& leds = graphic(dvq::kGraphicLeds, scale);
        const int ledWidth = leds.width / dvq::kLedFrames;
        for (int row = 0; row < view.litRows; ++row)
            copy(leds, (dvq::kLedFrames - 1) * ledWidth, 0, ledWidth, leds.height, px(dvq::kLedX),
                 px(dvq::kLedY + row * dvq::kLedPitch));
        if (view.nextRowFrame >= 0)
            copy(leds, view.nextRowFrame * ledWidth, 0, ledWidth, leds.height, px(dvq::kLedX),
                 px(dvq::kLedY + view.litRows * dvq::kLedPitch));
        for (const auto& [slot, x] : {std::make_pair(dvq::kGraphicOutLeft, dvq::kMarkLeftX),
                                      std::make_pair(dvq::kGraphicOutRight, dvq::kMarkRightX)}) {
            const Pixels& mark = graphic(slot, scale);
            copy(mark, 0, 0, mark.width, mark.height, px(x), px(dvq::kMarkY + view.markRow * dvq::kLedPitch));
        }
        if (view.clipFrame >= 0) {
            const Pixels& clip = graphic(dvq::kGraphicClipLeds, scale);
            const int h = clip.height / dvq::kClipFrames;
            copy(clip, 0, view.clipFrame * h, clip.width, h, px(dvq::kClipX), px(dvq::kClipY));
        }
        return panel;
    }

    dvq::HeadlessWindowSystem windows;
    dvq::WindowHandle window = nullptr;
    int parentWindow = 0;
    double openingFactor = 1.0;
};

class EditorFixture : public HeadlessPanelTest {
protected:
    void SetUp() override {
        dvq::useWindowSystem(&windows);
        effect = createEffect();
        openPanel();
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

    dvq::DynamicsEditor* editor() override { return effect->editorPanel(); }
    dvq::DynamicsEngine& engine() { return effect->dynamicsEngine(); }
    float value(int parameter) { return engine().parameter(parameter); }
    void hostSets(int parameter, float v) {
        AEffect* record = effect->getAeffect();
        record->setParameter(record, parameter, v);
    }

    // What the audio thread does at the start of its next block: the meter
    // reset the last frame asked for.
    void audioBlockStarts() { engine().performRequestedMeterReset(); }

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

    RecordingHost host;
    dvq::Vst2Effect* effect = nullptr;
};

// A panel whose controller is the test's: it records the size the user
// chooses and follows it.
class PanelFixture : public HeadlessPanelTest {
protected:
    void SetUp() override {
        dvq::useWindowSystem(&windows);
        openPanel();
    }
    void TearDown() override {
        panel.close();
        dvq::useWindowSystem(nullptr);
    }
    dvq::DynamicsEditor* editor() override { return &panel; }

    PanelController controller;
    dvq::DynamicsEditor panel{controller};
};
