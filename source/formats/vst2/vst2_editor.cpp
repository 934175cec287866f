#include "formats/vst2/vst2_editor.h"

#include "editor/window_system.h"

namespace dvq {

// Hosts ask before effEditOpen and make their window that size: the
// desktop's density is read now, as the open reads it.
bool Vst2Editor::getRect(ERect** rect) {
    if (!rect) return false;
    int shown = editorPanel.shownScale();
    if (!editorPanel.isWindowOpen()) {
        editorPanel.setHostScale(windowSystem().desktopScale(nullptr));
        shown = editorPanel.panelScale();
    }
    answeredScale = shown;
    bounds = ERect{0, 0, static_cast<VstInt16>(scaled(DynamicsEditor::kHeight, shown)),
                   static_cast<VstInt16>(scaled(DynamicsEditor::kWidth, shown))};
    *rect = &bounds;
    return true;
}

// The open reads the density where the host's window is. On a screen of
// another density than the one getRect could read (Windows, per monitor)
// the panel opens at that one's size, and the host is asked for it.
bool Vst2Editor::open(void* parent) {
    const bool opened = editorPanel.open(parent);
    const int shown = editorPanel.shownScale();
    if (opened && editorPanel.isWindowOpen() && answeredScale >= 0 && shown != answeredScale) {
        answeredScale = shown;
        controller.requestPanelSize(scaled(DynamicsEditor::kWidth, shown), scaled(DynamicsEditor::kHeight, shown));
    }
    return opened;
}

}  // namespace dvq
