// The right-click menu of display settings and the Info box. Both are modal:
// they run the host's messages until they return, so the editor is checked
// against the table of live editors before anything else is touched.
#include <windows.h>

#include "editor/input_win32.h"
#include "editor/multiband_editor.h"

namespace {
// A context menu asked for from the keyboard carries no pointer position.
constexpr LPARAM kKeyboardPosition = -1;

constexpr char kInfoText[] = "Orvalis 1.1 - multiband dynamics processor\n\nVST PlugIn Technology by Steinberg";
constexpr char kInfoTitle[] = "Info";
}  // namespace

void showContextMenu(MultibandEditor& editor, HWND window, LPARAM position) {
  SetFocus(window);
  if (position == kKeyboardPosition) return;
  POINT screen{static_cast<std::int16_t>(LOWORD(position)), static_cast<std::int16_t>(HIWORD(position))};
  POINT client = screen;
  ScreenToClient(window, &client);
  RECT r;
  GetClientRect(window, &r);
  if (!PtInRect(&r, client)) return;
  HMENU popup = GetSubMenu(static_cast<HMENU>(editor.state().contextMenu), 0);
  if (!popup) return;
  // The chosen command arrives as a posted WM_COMMAND, which finds the editor
  // through the window again; nothing here may use the editor afterwards.
  TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, screen.x, screen.y, 0, window, nullptr);
}

bool showInfoBox(MultibandEditor& editor, HWND window) {
  const EditorGuard guard(editor, window);
  MessageBoxA(window, kInfoText, kInfoTitle, MB_ICONINFORMATION | MB_OK);
  return guard.live();
}
