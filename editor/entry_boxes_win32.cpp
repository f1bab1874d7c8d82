// The numeric entry boxes: a press on a fader's value box opens the edit
// control over it; Enter or a press elsewhere in the editor reads the typed
// number, lets the fader clamp it and sends it as a mouse change would.
#include <windows.h>

#include "editor/effect_link.h"
#include "editor/input_math.h"
#include "editor/input_win32.h"
#include "editor/multiband_editor.h"
#include "editor/widgets_win32.h"

namespace {
HWND entryBox(const EditorState& st, WidgetId id) {
  const std::int32_t slot = entryBoxSlot(id);
  return slot < 0 ? nullptr : static_cast<HWND>(st.entryBoxes[slot]);
}

const WidgetLayout& layoutOf(WidgetId id) { return kWidgets[static_cast<std::size_t>(id)]; }

bool commit(MultibandEditor& editor, const EditorGuard& guard, WidgetId id) {
  EditorState& st = editor.state();
  ValueFader* f = st.widgets[id].fader;
  HWND box = entryBox(st, id);
  if (!f || !box) return true;
  char text[kEntryTextLimit + 1] = {};
  SendMessageA(box, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  const WidgetLayout& layout = layoutOf(id);
  const EntryCommit c = entryCommit(layout, text);
  f->setValue(c.faderValue);
  if (!sendToEffect(editor, guard, layout.param, c.sent)) return false;
  ShowWindow(box, SW_HIDE);
  f->showValueBox(1);
  st.activeEntry = kNoControl;
  return true;
}

bool opens(MultibandEditor& editor, WidgetId id) {
  const std::int32_t param = entryEnablingParam(id);
  return param < 0 || editor.link().live().floatField(param)->get() == 1.0f;
}
}  // namespace

bool commitEntryOnPress(MultibandEditor& editor, const EditorGuard& guard, std::int32_t x, std::int32_t y) {
  for (WidgetId id : kEntryOrder) {
    const ValueFader* f = editor.state().widgets[id].fader;
    if (!f || layoutOf(id).code != editor.state().activeEntry || f->hitValueBox(x, y)) continue;
    if (!commit(editor, guard, id)) return false;
  }
  return true;
}

void openEntryBoxAt(MultibandEditor& editor, std::int32_t x, std::int32_t y) {
  EditorState& st = editor.state();
  for (WidgetId id : kEntryOrder) {
    ValueFader* f = st.widgets[id].fader;
    HWND box = entryBox(st, id);
    if (!f || !box || !f->hitValueBox(x, y) || st.activeEntry != kNoControl || !opens(editor, id)) continue;
    f->showValueBox(0);
    ShowWindow(box, SW_SHOW);
    const EntryText text = entryOpeningText(layoutOf(id).type, f->value);
    SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.text));
    SendMessageA(box, EM_SETSEL, 0, -1);
    SetFocus(box);
    st.activeEntry = layoutOf(id).code;
  }
}

// Enter in a multi-line box inserts a line break: two lines mean the user
// has confirmed, whatever else the text holds.
bool commitEntryOnEnter(MultibandEditor& editor, const EditorGuard& guard) {
  for (WidgetId id : kEntryOrder) {
    HWND box = entryBox(editor.state(), id);
    if (!box || SendMessageA(box, EM_GETLINECOUNT, 0, 0) != 2) continue;
    if (layoutOf(id).code != editor.state().activeEntry) continue;
    if (!commit(editor, guard, id)) return false;
  }
  return true;
}
