#pragma once
// The table of live editors: a window's messages, a timer tick and a modal
// dialog that returns all find their editor through it, never through a
// pointer that close has released.
#include <windows.h>

#include <cstdint>

class MultibandEditor;

constexpr std::int32_t kLiveEditorListSize = 256;

// The live editors of the process, each with the window it opened and a
// serial number of that opening: a modal dialog checks through this table
// whether its editor is still the same one when it returns, without touching
// an editor that may be gone.
struct LiveEditor {
  const MultibandEditor* editor;
  HWND window;
  std::uint32_t serial;
};
std::uint32_t registerLiveEditor(const MultibandEditor* editor, HWND window);
void unregisterLiveEditor(const MultibandEditor* editor);
bool isLiveEditor(const MultibandEditor* editor, HWND window, std::uint32_t serial);
std::uint32_t liveEditorSerial(const MultibandEditor* editor);

// The editor that owns this window, or null when the window is not the
// editor's current window (closed, or a stale window of an earlier
// opening). Never dereferences a pointer that close has released.
MultibandEditor* editorOfWindow(HWND window);
