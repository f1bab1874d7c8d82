// The left mouse button over the editor: a press runs every test in its fixed
// order (entry boxes, handle grabs, fine steps, buttons, labels, title line,
// meters); a move with the button held drags the grabbed fader; a release
// ends the drag.
#include <windows.h>

#include "editor/effect_link.h"
#include "editor/input_math.h"
#include "editor/input_win32.h"
#include "editor/multiband_editor.h"
#include "editor/widgets_win32.h"

namespace {
// The value or zoom fader of a widget slot; null for a button or while closed.
Fader* fader(EditorState& st, WidgetId id) {
  if (st.widgets[id].fader) return st.widgets[id].fader;
  return st.widgets[id].zoom;
}

const WidgetLayout& layoutOf(WidgetId id) { return kWidgets[static_cast<std::size_t>(id)]; }

// Client coordinates of a mouse message, each half a signed 16-bit number:
// with the mouse captured they go negative left of and above the window.
POINT pointerOf(LPARAM position) {
  return {static_cast<std::int16_t>(LOWORD(position)), static_cast<std::int16_t>(HIWORD(position))};
}

bool sendFaderValue(MultibandEditor& editor, const EditorGuard& guard, WidgetId id, const Fader& f) {
  const WidgetLayout& layout = layoutOf(id);
  return sendToEffect(editor, guard, layout.param, sentValue(layout, f.value));
}

bool normalizeFollowUp(MultibandEditor& editor, const EditorGuard& guard, float sent) {
  ParameterChange change{};
  if (!editor.link().normalizeSwitchFollowUp(sent, change)) return true;
  return sendToEffect(editor, guard, change.index, change.value);
}

bool grabHandles(MultibandEditor& editor, const EditorGuard& guard, HWND window, POINT p) {
  EditorState& st = editor.state();
  for (WidgetId id : kGrabOrder) {
    Fader* f = fader(st, id);
    if (!f || !f->hitHandle(p.x, p.y)) continue;
    // Holding the mouse keeps the drag alive outside the window and brings
    // the release wherever it happens.
    SetCapture(window);
    st.dragTarget = layoutOf(id).code;
    if (!sendFaderValue(editor, guard, id, *f)) return false;
  }
  return true;
}

bool fineSteps(MultibandEditor& editor, const EditorGuard& guard, POINT p) {
  for (WidgetId id : kDragOrder) {
    Fader* f = fader(editor.state(), id);
    if (f && f->stepToward(p.x, p.y, layoutOf(id).step) && !sendFaderValue(editor, guard, id, *f)) return false;
  }
  return true;
}

bool pressButtons(MultibandEditor& editor, const EditorGuard& guard, POINT p) {
  for (const ButtonPress& b : kButtonOrder) {
    const ToggleButton* button = editor.state().widgets[b.widget].button;
    if (!button || !button->hitTest(p.x, p.y)) continue;
    const std::int32_t param = layoutOf(b.widget).param;
    const float value = buttonPressValue(b.rule, button->state);
    if (!sendToEffect(editor, guard, param, value)) return false;
    if (param == kNormalize && !normalizeFollowUp(editor, guard, value)) return false;
  }
  return true;
}

bool pressRegions(MultibandEditor& editor, const EditorGuard& guard, HWND window, POINT p) {
  for (const PressRegion& r : kPressRegions) {
    if (!regionHit(r.area, p.x, p.y)) continue;
    MeterState& meter = editor.state().meter;
    switch (r.action) {
      case RegionAction::ToggleBand: {
        const float on = editor.link().live().floatField(r.target)->get();
        if (!sendToEffect(editor, guard, r.target, 1.0f - on)) return false;
        break;
      }
      case RegionAction::MixReset:
        for (std::int32_t param : kMixResetOrder)
          if (!sendToEffect(editor, guard, param, kMixResetValue)) return false;
        break;
      case RegionAction::Info:
        if (!showInfoBox(editor, window)) return false;
        break;
      case RegionAction::RestartOutputHold:
        meter.outHoldCount = 0;
        break;
      case RegionAction::RestartGainReductionHold:
        meter.grHoldCount[r.target] = 0;
        break;
    }
  }
  return true;
}
}  // namespace

bool sendToEffect(MultibandEditor& editor, const EditorGuard& guard, std::int32_t param, float value) {
  editor.link().setParameterAutomated(param, value);
  return guard.live();
}

void handleLeftButtonDown(MultibandEditor& editor, HWND window, LPARAM position) {
  const POINT p = pointerOf(position);
  const EditorGuard guard(editor, window);
  if (!commitEntryOnPress(editor, guard, p.x, p.y)) return;
  openEntryBoxAt(editor, p.x, p.y);
  if (!grabHandles(editor, guard, window, p)) return;
  if (!fineSteps(editor, guard, p)) return;
  if (!pressButtons(editor, guard, p)) return;
  pressRegions(editor, guard, window, p);
}

void handleMouseMove(MultibandEditor& editor, HWND window, WPARAM keyState, LPARAM position) {
  EditorState& st = editor.state();
  if (!moveDrags(static_cast<std::uint32_t>(keyState)) || st.dragTarget == kNoControl) return;
  const POINT p = pointerOf(position);
  const EditorGuard guard(editor, window);
  for (WidgetId id : kDragOrder) {
    if (layoutOf(id).code != st.dragTarget) continue;
    Fader* f = fader(st, id);
    if (!f) continue;
    f->dragTo(p.x, p.y);
    if (!sendFaderValue(editor, guard, id, *f)) return;
  }
}

void handleLeftButtonUp(MultibandEditor& editor) {
  const bool dragging = editor.state().dragTarget != kNoControl;
  editor.state().dragTarget = kNoControl;
  if (dragging && GetCapture() == static_cast<HWND>(editor.state().window)) ReleaseCapture();
}

// Another window took the mouse (a menu, a dialog, the host): the drag ends
// as if the button had been released. Taking the capture again for a second
// grab reports the editor itself as the new owner.
void handleCaptureChanged(MultibandEditor& editor, HWND window, LPARAM newOwner) {
  if (reinterpret_cast<HWND>(newOwner) != window) editor.state().dragTarget = kNoControl;
}
