// The editor as VST 2.4 hosts see it: an AEffEditor that owns the panel and
// forwards the effEdit* requests to it. VST 2.4 tells the plug-in nothing of
// the screen, so the panel follows the desktop's density.
#pragma once

#include "editor/dynamics_editor.h"
#include "formats/vst2/aeff_editor.h"

namespace dvq {

class Vst2Editor : public AEffEditor {
public:
    // The panel writes its default values through controller.
    Vst2Editor(AudioEffect* effect, EditorController& controller)
        : AEffEditor(effect), controller(controller), editorPanel(controller) {
        editorPanel.followDesktopScale(true);
    }

    // The window's size while it is open; before, the size it will open at.
    bool getRect(ERect** rect) override;
    bool open(void* parent) override;
    void close() override { editorPanel.close(); }
    bool isOpen() override { return editorPanel.isOpen(); }
    void idle() override { editorPanel.idle(); }

    DynamicsEditor& panel() { return editorPanel; }

private:
    EditorController& controller;
    DynamicsEditor editorPanel;
    ERect bounds{};  // the host reads it after getRect returns
    int answeredScale = -1;  // the size the last getRect answered, or -1
};

}  // namespace dvq
