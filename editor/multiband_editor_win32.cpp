// Placeholder window operations until the editor window is built.
#include "editor/multiband_editor.h"

#include "shell/multiband_effect.h"

MultibandEditor::MultibandEditor(MultibandEffect* effect) : AEffEditor(effect), effect_(effect) {}
MultibandEditor::~MultibandEditor() = default;
std::int32_t MultibandEditor::open(void*) { return 0; }
void MultibandEditor::close() {}
void MultibandEditor::idle() {}
void MultibandEditor::update() {}
