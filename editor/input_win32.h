#pragma once
// The editor's input on Win32: the left mouse button, the numeric entry
// boxes, the context menu and the Info box. Each handler takes the editor
// that owns the window and stops as soon as the editor it started with is
// gone: a host may close the editor or the instance from inside any call that
// runs its code (automation, a modal loop).
#include <windows.h>

#include <cstdint>

#include "editor/live_editors_win32.h"

// The editor as a handler found it, checked through the table of live
// editors only, never through the object itself.
struct EditorGuard {
  EditorGuard(const MultibandEditor& e, HWND w) : editor(&e), window(w), serial(liveEditorSerial(&e)) {}
  bool live() const { return isLiveEditor(editor, window, serial); }
  const MultibandEditor* editor;
  HWND window;
  std::uint32_t serial;
};

// Sends a working value as automation; false when the editor is gone afterwards.
bool sendToEffect(MultibandEditor& editor, const EditorGuard& guard, std::int32_t param, float value);

void handleLeftButtonDown(MultibandEditor& editor, HWND window, LPARAM position);
void handleMouseMove(MultibandEditor& editor, HWND window, WPARAM keyState, LPARAM position);
void handleLeftButtonUp(MultibandEditor& editor);
void handleCaptureChanged(MultibandEditor& editor, HWND window, LPARAM newOwner);

// Entry boxes. Each returns false when the editor is gone afterwards.
bool commitEntryOnPress(MultibandEditor& editor, const EditorGuard& guard, std::int32_t x, std::int32_t y);
void openEntryBoxAt(MultibandEditor& editor, std::int32_t x, std::int32_t y);
bool commitEntryOnEnter(MultibandEditor& editor, const EditorGuard& guard);

void showContextMenu(MultibandEditor& editor, HWND window, LPARAM position);
// The Info box; false when the editor was closed or replaced while it was up.
bool showInfoBox(MultibandEditor& editor, HWND window);
