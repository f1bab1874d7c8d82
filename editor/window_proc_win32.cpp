/*
 * Routes an editor window's messages to the input, painting and refresh code, leaving to
 * DefWindowProcA what it does not handle and everything for a window without a live editor.
 * Refreshing takes two steps: the timer callback only posts kRefreshMessage, and the window
 * procedure calls the drawing code when that message arrives.
 */
#include "editor/window_proc_win32.h"

#include "editor/display_settings_win32.h"
#include "editor/input_win32.h"
#include "editor/layout.h"
#include "editor/live_editors_win32.h"
#include "editor/multiband_editor.h"
#include "editor/refresh_win32.h"
#include "editor/shared_resources_win32.h"
#include "editor/surfaces_win32.h"
#include "editor/widgets_win32.h"

namespace {
// Runs close for a window whose WM_DESTROY is in progress.
void closeFromDestroy(MultibandEditor& editor, HWND window) {
  // The mark stands only while close() runs, so code reached from there can tell that this window
  // is already being destroyed.
  shared().windowBeingDestroyed = window;
  editor.close();
  shared().windowBeingDestroyed = nullptr;
}

void paintEditor(MultibandEditor& editor) {
  EditorState& st = editor.state();
  HWND window = static_cast<HWND>(st.window);
  PAINTSTRUCT ps;
  HDC target = BeginPaint(window, &ps);
  if (!target) return;
  SetBkMode(target, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(target, shared().valueFont);
  // Covers the whole editor area, so it must come before the readout, surfaces and widgets or it
  // would wipe them out.
  BitBlt(target, 0, 0, kEditorWidth, kEditorHeight, shared().backgroundSurface, 0, 0, SRCCOPY);
  SetTextColor(target, RGB(255, 255, 255));
  drawRmsReadout(editor, target, kRmsPaintFloor, false);
  copySurfacesToWindow(st, target);
  drawWidgets(st);
  SelectObject(target, oldFont);
  EndPaint(window, &ps);
}
}  // namespace

LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MultibandEditor* editor = editorOfWindow(window);
  if (!editor) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      closeFromDestroy(*editor, window);
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_PAINT:
      paintEditor(*editor);
      return 0;
    case kRefreshMessage:
      refreshDisplays(*editor);
      return 0;
    case WM_CONTEXTMENU:
      showContextMenu(*editor, window, lParam);
      return 0;
    case WM_COMMAND:
      // An EN_CHANGE from an edit control ends here unless commitEntryOnEnter returns true; other
      // commands skip that call. The guard is gone again before handleMenuCommand runs.
      if (HIWORD(wParam) == EN_CHANGE && !commitEntryOnEnter(*editor, EditorGuard(*editor, window))) return 0;
      handleMenuCommand(*editor, window, LOWORD(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      handleLeftButtonDown(*editor, window, lParam);
      return 0;
    case WM_MOUSEMOVE:
      handleMouseMove(*editor, window, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      handleLeftButtonUp(*editor);
      return 0;
    case WM_CAPTURECHANGED:
      handleCaptureChanged(*editor, window, lParam);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

void CALLBACK refreshTimerProc(HWND window, UINT, UINT_PTR id, DWORD) {
  MultibandEditor* editor = editorOfWindow(window);
  // A tick counts only if its timer id equals the current display speed, so a late one from a
  // timer with another id is dropped.
  if (!editor || static_cast<std::int32_t>(id) != editor->state().displaySettings.displaySpeed) return;
  // One refresh queued at a time: when ticks take longer than the period
  // (many editors, a busy machine) they would otherwise pile up.
  bool& queued = editor->state().refreshQueued;
  // After a failed post the flag stays false, so the next tick tries again.
  if (!queued && PostMessageA(window, kRefreshMessage, 0, 0)) queued = true;
}
