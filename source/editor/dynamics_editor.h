// The plug-in's own editor: a fixed 226 x 300 panel. This object exists for
// the whole life of its effect; its window comes and goes with open/close.
#pragma once

#include <atomic>
#include <cstdint>

#include "editor/redraw_bits.h"
#include "host/aeff_editor.h"

namespace dvq {

class DynamicsEffect;

class DynamicsEditor : public AEffEditor {
public:
    static constexpr VstInt16 kWidth = 226;
    static constexpr VstInt16 kHeight = 300;

    // Attaches itself to the effect and writes the panel's default values.
    explicit DynamicsEditor(DynamicsEffect* effect);

    bool getRect(ERect** rect) override;
    void idle() override {}  // all periodic work runs from the editor's own timer

    // Any thread may request redraws; the bits are ORed in atomically.
    void requestRedraw(std::uint32_t bits) { redrawMask.fetch_or(bits, std::memory_order_relaxed); }
    // Takes every pending request at once, leaving none.
    std::uint32_t takeRedrawRequests() { return redrawMask.exchange(0, std::memory_order_relaxed); }
    std::uint32_t pendingRedraws() const { return redrawMask.load(std::memory_order_relaxed); }

    // The panel's values before any program is applied.
    static const float EditorDefaults[8];

private:
    DynamicsEffect* plugin;
    std::atomic<std::uint32_t> redrawMask{kRedrawEverything};
    std::uint8_t mode = 0;  // 0 idle, 1 dragging a knob, 100 splash screen
    std::int32_t grShown = 0;
    std::int32_t grFall = 0;
    std::int32_t outShown = 189;  // one below the lowest mark, so the first frame draws the marks
    std::int32_t outFall = 0;
    std::int32_t windowOpen = 0;
};

}  // namespace dvq
