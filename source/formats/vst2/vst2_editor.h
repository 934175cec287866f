// The editor as VST 2.4 hosts see it: an AEffEditor that owns the panel and
// forwards the effEdit* requests to it.
#pragma once

#include "editor/dynamics_editor.h"
#include "formats/vst2/aeff_editor.h"

namespace dvq {

class Vst2Editor : public AEffEditor {
public:
    // The panel writes its default values through controller.
    Vst2Editor(AudioEffect* effect, EditorController& controller) : AEffEditor(effect), editorPanel(controller) {}

    bool getRect(ERect** rect) override;
    bool open(void* parent) override { return editorPanel.open(parent); }
    void close() override { editorPanel.close(); }
    bool isOpen() override { return editorPanel.isOpen(); }
    void idle() override { editorPanel.idle(); }

    DynamicsEditor& panel() { return editorPanel; }

private:
    DynamicsEditor editorPanel;
};

}  // namespace dvq
