// The left mouse button over the editor: a press runs every test in its fixed
// order (entry boxes, handle grabs, fine steps, buttons, labels, title line,
// meters); a move with the button held drags the grabbed fader; a release
// ends the drag.
#include <windows.h>

#include "core/units.h"
#include "editor/input_math.h"
#include "editor/input_win32.h"
#include "editor/widgets_win32.h"
#include "shell/multiband_effect.h"

namespace {
// A value fader or a zoom fader behind one face.
struct Fader {
  ValueFader* value = nullptr;
  ZoomFader* zoom = nullptr;

  explicit operator bool() const { return value || zoom; }
  bool hitHandle(std::int32_t x, std::int32_t y) const {
    return value ? value->hitHandle(x, y) : zoom->hitHandle(x, y);
  }
  bool stepToward(std::int32_t x, std::int32_t y, float step) const {
    return value ? value->stepToward(x, y, step) : zoom->stepToward(x, y, step);
  }
  void dragTo(std::int32_t x, std::int32_t y) const { value ? value->dragTo(x, y) : zoom->dragTo(x, y); }
  float current() const { return value ? value->value : zoom->value; }
};

Fader fader(EditorState& st, WidgetId id) { return {st.widgets[id].fader, st.widgets[id].zoom}; }

const WidgetLayout& layoutOf(WidgetId id) { return kWidgets[static_cast<std::size_t>(id)]; }

// Client coordinates of a mouse message, each half a signed 16-bit number:
// with the mouse captured they go negative left of and above the window.
POINT pointerOf(LPARAM position) {
  return {static_cast<std::int16_t>(LOWORD(position)), static_cast<std::int16_t>(HIWORD(position))};
}

bool sendFaderValue(MultibandEffect& effect, const EditorGuard& guard, WidgetId id, const Fader& f) {
  const WidgetLayout& layout = layoutOf(id);
  return sendToEffect(effect, guard, layout.param, sentValue(layout, f.current()));
}

// After Normalize is switched on the output gain it started from goes to the
// spare parameter; after it is switched off the Output fader takes over the
// level the normalizer reached.
bool normalizeFollowUp(MultibandEffect& effect, const EditorGuard& guard, float sent) {
  const float gain = effect.signal.outputGain.get();
  if (sent == 1.0f) return sendToEffect(effect, guard, kOutputGainCopy, gain);
  if (sent == 0.0f) return sendToEffect(effect, guard, kOutput, static_cast<float>(units::outputWorkingFromGain(gain)));
  return true;
}

bool grabHandles(MultibandEffect& effect, const EditorGuard& guard, HWND window, POINT p) {
  EditorState& st = effect.editorState;
  for (WidgetId id : kGrabOrder) {
    const Fader f = fader(st, id);
    if (!f || !f.hitHandle(p.x, p.y)) continue;
    // Holding the mouse keeps the drag alive outside the window and brings
    // the release wherever it happens.
    SetCapture(window);
    st.dragTarget = layoutOf(id).code;
    if (!sendFaderValue(effect, guard, id, f)) return false;
  }
  return true;
}

bool fineSteps(MultibandEffect& effect, const EditorGuard& guard, POINT p) {
  for (WidgetId id : kDragOrder) {
    const Fader f = fader(effect.editorState, id);
    if (f && f.stepToward(p.x, p.y, layoutOf(id).step) && !sendFaderValue(effect, guard, id, f)) return false;
  }
  return true;
}

bool pressButtons(MultibandEffect& effect, const EditorGuard& guard, POINT p) {
  for (const ButtonPress& b : kButtonOrder) {
    const ToggleButton* button = effect.editorState.widgets[b.widget].button;
    if (!button || !button->hitTest(p.x, p.y)) continue;
    const std::int32_t param = layoutOf(b.widget).param;
    const float value = buttonPressValue(b.rule, button->state);
    if (!sendToEffect(effect, guard, param, value)) return false;
    if (param == kNormalize && !normalizeFollowUp(effect, guard, value)) return false;
  }
  return true;
}

bool pressRegions(MultibandEffect& effect, const EditorGuard& guard, HWND window, POINT p) {
  for (const PressRegion& r : kPressRegions) {
    if (!regionHit(r.area, p.x, p.y)) continue;
    MeterState& meter = effect.editorState.meter;
    switch (r.action) {
      case RegionAction::ToggleBand: {
        const float on = effect.live.floatField(r.target)->get();
        if (!sendToEffect(effect, guard, r.target, 1.0f - on)) return false;
        break;
      }
      case RegionAction::MixReset:
        for (std::int32_t param : kMixResetOrder)
          if (!sendToEffect(effect, guard, param, kMixResetValue)) return false;
        break;
      case RegionAction::Info:
        if (!showInfoBox(effect, window)) return false;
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

bool sendToEffect(MultibandEffect& effect, const EditorGuard& guard, std::int32_t param, float value) {
  effect.setParameterAutomated(param, value);
  return guard.live();
}

void handleLeftButtonDown(MultibandEffect& effect, HWND window, LPARAM position) {
  const POINT p = pointerOf(position);
  const EditorGuard guard(effect, window);
  if (!commitEntryOnPress(effect, guard, p.x, p.y)) return;
  openEntryBoxAt(effect, p.x, p.y);
  if (!grabHandles(effect, guard, window, p)) return;
  if (!fineSteps(effect, guard, p)) return;
  if (!pressButtons(effect, guard, p)) return;
  pressRegions(effect, guard, window, p);
}

void handleMouseMove(MultibandEffect& effect, HWND window, WPARAM keyState, LPARAM position) {
  EditorState& st = effect.editorState;
  if (!moveDrags(static_cast<std::uint32_t>(keyState)) || st.dragTarget == kNoControl) return;
  const POINT p = pointerOf(position);
  const EditorGuard guard(effect, window);
  for (WidgetId id : kDragOrder) {
    if (layoutOf(id).code != st.dragTarget) continue;
    const Fader f = fader(st, id);
    if (!f) continue;
    f.dragTo(p.x, p.y);
    if (!sendFaderValue(effect, guard, id, f)) return;
  }
}

void handleLeftButtonUp(MultibandEffect& effect) {
  const bool dragging = effect.editorState.dragTarget != kNoControl;
  effect.editorState.dragTarget = kNoControl;
  if (dragging && GetCapture() == static_cast<HWND>(effect.editorState.window)) ReleaseCapture();
}

// Another window took the mouse (a menu, a dialog, the host): the drag ends
// as if the button had been released. Taking the capture again for a second
// grab reports the editor itself as the new owner.
void handleCaptureChanged(MultibandEffect& effect, HWND window, LPARAM newOwner) {
  if (reinterpret_cast<HWND>(newOwner) != window) effect.editorState.dragTarget = kNoControl;
}
