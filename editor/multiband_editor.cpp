/*
 * Hands out the editor's own rectangle by pointer and returns 1.
 */
#include "editor/multiband_editor.h"

#include "shell/multiband_effect.h"

std::int32_t MultibandEditor::getRect(ERect** rect) {
  *rect = &rect_;
  return 1;
}
