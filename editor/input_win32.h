#pragma once
// The editor's input on Win32: the left mouse button, the numeric entry
// boxes, the context menu and the Info box. Each handler takes the effect
// that owns the window and stops as soon as the editor it started with is
// gone: a host may close the editor or the instance from inside any call that
// runs its code (automation, a modal loop).
#include <windows.h>

#include <cstdint>

#include "editor/editor_win32.h"

// The editor as a handler found it, checked without touching the effect.
struct EditorGuard {
  EditorGuard(const MultibandEffect& e, HWND w) : effect(&e), window(w), serial(liveEditorSerial(&e)) {}
  bool live() const { return isLiveEditor(effect, window, serial); }
  const MultibandEffect* effect;
  HWND window;
  std::uint32_t serial;
};

// Sends a working value as automation; false when the editor is gone afterwards.
bool sendToEffect(MultibandEffect& effect, const EditorGuard& guard, std::int32_t param, float value);

void handleLeftButtonDown(MultibandEffect& effect, HWND window, LPARAM position);
void handleMouseMove(MultibandEffect& effect, HWND window, WPARAM keyState, LPARAM position);
void handleLeftButtonUp(MultibandEffect& effect);
void handleCaptureChanged(MultibandEffect& effect, HWND window, LPARAM newOwner);

// Entry boxes. Each returns false when the editor is gone afterwards.
bool commitEntryOnPress(MultibandEffect& effect, const EditorGuard& guard, std::int32_t x, std::int32_t y);
void openEntryBoxAt(MultibandEffect& effect, std::int32_t x, std::int32_t y);
bool commitEntryOnEnter(MultibandEffect& effect, const EditorGuard& guard);

void showContextMenu(MultibandEffect& effect, HWND window, LPARAM position);
// The Info box; false when the editor was closed or replaced while it was up.
bool showInfoBox(MultibandEffect& effect, HWND window);
