// Outside Windows there is no window to open: the editor object exists and
// answers its size, and every window operation is a no-op.
#include "editor/multiband_editor.h"

#include "shell/multiband_effect.h"

MultibandEditor::MultibandEditor(MultibandEffect* effect) : AEffEditor(effect), effect_(effect) {}
MultibandEditor::~MultibandEditor() = default;
std::int32_t MultibandEditor::open(void*) { return 0; }
void MultibandEditor::close() {}
void MultibandEditor::idle() {}
void MultibandEditor::update() {}
