// Outside Windows there is no window to open: the editor object exists, and
// every window operation is a no-op.
#include "editor/multiband_editor.h"

MultibandEditor::MultibandEditor(EffectLink& link) : link_(link) {}
MultibandEditor::~MultibandEditor() = default;
std::int32_t MultibandEditor::open(void*) { return 0; }
void MultibandEditor::close() {}
void MultibandEditor::idle() {}
void MultibandEditor::update() {}
