#include "formats/vst2/vst2_editor.h"

namespace dvq {

namespace {
ERect editorRect = {0, 0, static_cast<VstInt16>(DynamicsEditor::kHeight), static_cast<VstInt16>(DynamicsEditor::kWidth)};
}  // namespace

bool Vst2Editor::getRect(ERect** rect) {
    if (!rect) return false;
    *rect = &editorRect;
    return true;
}

}  // namespace dvq
