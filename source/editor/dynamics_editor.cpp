#include "editor/dynamics_editor.h"

#include "core/dynamics_effect.h"

namespace dvq {

const float DynamicsEditor::EditorDefaults[8] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};

namespace {
ERect editorRect = {0, 0, DynamicsEditor::kHeight, DynamicsEditor::kWidth};
}

DynamicsEditor::DynamicsEditor(DynamicsEffect* effect) : AEffEditor(effect), plugin(effect) {
    effect->setEditor(this);
    DynamicsEngine& engine = plugin->dynamicsEngine();
    for (int i = 0; i < 8; ++i) engine.storeParameter(i, EditorDefaults[i]);
    engine.mapParameters();
}

bool DynamicsEditor::getRect(ERect** rect) {
    if (!rect) return false;
    *rect = &editorRect;
    return true;
}

}  // namespace dvq
