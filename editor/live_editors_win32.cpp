/*
 * Keeps a fixed array of slots in which a null editor pointer marks a free one. Registration fills
 * the first free slot and hands out a serial from a running counter, lookups compare pointer
 * values without dereferencing them, and unregistering clears the slot for reuse.
 */
#include "editor/live_editors_win32.h"

namespace {
LiveEditor gLiveEditors[kLiveEditorListSize] = {};
std::uint32_t gNextSerial = 1;
}  // namespace

std::uint32_t registerLiveEditor(const MultibandEditor* editor, HWND window) {
  // The number is used up even when the table is full and 0 is returned.
  const std::uint32_t serial = gNextSerial++;
  for (LiveEditor& e : gLiveEditors)
    if (e.editor == nullptr) {
      e = {editor, window, serial};
      return serial;
    }
  return 0;
}

void unregisterLiveEditor(const MultibandEditor* editor) {
  for (LiveEditor& e : gLiveEditors)
    if (e.editor == editor) e = {};
}

bool isLiveEditor(const MultibandEditor* editor, HWND window, std::uint32_t serial) {
  if (editor == nullptr) return false;
  for (const LiveEditor& e : gLiveEditors)
    if (e.editor == editor && e.window == window && (serial == 0 || e.serial == serial)) return true;
  return false;
}

std::uint32_t liveEditorSerial(const MultibandEditor* editor) {
  for (const LiveEditor& e : gLiveEditors)
    if (e.editor == editor && editor != nullptr) return e.serial;
  return 0;
}

MultibandEditor* editorOfWindow(HWND window) {
  auto* editor = reinterpret_cast<MultibandEditor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Serial 0 skips the serial comparison.
  return isLiveEditor(editor, window, 0) ? editor : nullptr;
}
