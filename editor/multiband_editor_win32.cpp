// The editor object on Win32: opening and closing its window with the
// surfaces, widgets, entry boxes, menu and timers, and bringing the widgets up
// to date with the live values.
#include <windows.h>

#include <new>

#include "editor/display_settings_win32.h"
#include "editor/effect_link.h"
#include "editor/live_editors_win32.h"
#include "editor/multiband_editor.h"
#include "editor/refresh_win32.h"
#include "editor/shared_resources_win32.h"
#include "editor/surfaces_win32.h"
#include "editor/widget_math.h"
#include "editor/widgets_win32.h"
#include "editor/window_proc_win32.h"

namespace {
// Fills one pointer per slot, chosen by the layout's kind. A failed allocation leaves that pointer
// null, which the setters below and close accept, so the editor opens without that widget.
void createWidgets(EditorState& st, HWND window) {
  SharedEditorResources& s = shared();
  for (WidgetId id : kWidgetCreationOrder) {
    const WidgetLayout& layout = kWidgets[static_cast<std::size_t>(id)];
    HBITMAP bitmap = s.bitmaps[bitmapSlot(layout.bitmap)];
    WidgetSlot& slot = st.widgets[id];
    switch (layout.kind) {
      case WidgetKind::ValueFader:
        slot.fader = new (std::nothrow) ValueFader(window, bitmap, s.backgroundSurface, layout, &s.valueFont);
        break;
      case WidgetKind::ZoomFader:
        slot.zoom = new (std::nothrow) ZoomFader(window, bitmap, s.backgroundSurface, layout);
        break;
      case WidgetKind::ToggleButton:
        slot.button = new (std::nothrow) ToggleButton(window, bitmap, s.backgroundSurface, layout);
        break;
    }
  }
}

// A slot holds at most one widget and deleting null does nothing, so all three pointers can go
// without asking the kind. Clearing the slot keeps later lookups from finding a deleted widget.
void deleteWidgets(EditorState& st) {
  for (WidgetSlot& slot : st.widgets) {
    delete slot.fader;
    delete slot.zoom;
    delete slot.button;
    slot = WidgetSlot{};
  }
}

void createEntryBoxes(EditorState& st, HWND window) {
  st.activeEntry = 0;
  for (std::size_t i = 0; i < kEntryBoxes.size(); ++i) {
    const EntryBoxLayout& e = kEntryBoxes[i];
    // Enter must insert a line break, which commits the box. A box one line
    // high refuses a second line unless it may scroll, whatever its
    // formatting rectangle says.
    HWND box = CreateWindowExA(0, "EDIT", "---", WS_CHILD | WS_VISIBLE | ES_CENTER | ES_MULTILINE | ES_AUTOVSCROLL, e.x,
                               e.y, kEntryBoxWidth, kEntryBoxHeight, window, nullptr, module(), nullptr);
    // Stored even when creation failed: close skips null entries.
    st.entryBoxes[i] = box;
    if (!box) continue;
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(shared().valueFont), TRUE);
    SendMessageA(box, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
    // The box was created visible; it is hidden until it is wanted for an entry.
    ShowWindow(box, SW_HIDE);
    RECT r{0, 0, 47, 30};
    // This message sets the formatting rectangle without redrawing the box, which is hidden by now
    // anyway.
    SendMessageA(box, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
  }
}

void setFader(EditorState& st, WidgetId id, float value) {
  if (ValueFader* f = st.widgets[id].fader) f->setValue(value);
}
void setZoom(EditorState& st, WidgetId id, float value) {
  if (ZoomFader* z = st.widgets[id].zoom) z->setValue(value);
}
void setButton(EditorState& st, WidgetId id, std::int32_t state) {
  if (ToggleButton* b = st.widgets[id].button) b->setState(state);
}

// A working value as the widgets take it: integers converted to float.
float workingValue(const LiveValues& live, std::int32_t param) {
  // Parameters without a mix field give null here and take the general conversion below.
  if (auto* mix = live.mixField(param)) return static_cast<float>(mix->get());
  return live.valueAsFloat(param);
}
}  // namespace

MultibandEditor::MultibandEditor(EffectLink& link) : link_(link) {}

MultibandEditor::~MultibandEditor() = default;

std::int32_t MultibandEditor::open(void* parentWindow) {
  if (parentWindow == nullptr) return 0;
  EditorState& st = state_;
  // Opening twice first releases what the earlier opening holds, so the state describes one window
  // at a time.
  if (st.window) close();
  bool backgroundMissing = false;
  if (!acquireShared(editorWindowProc, backgroundMissing)) return 0;
  HWND window = CreateWindowExA(0, kEditorClassName, "Orvalis", WS_CHILD | WS_VISIBLE, 0, 0, kEditorWidth,
                                kEditorHeight, static_cast<HWND>(parentWindow), nullptr, module(), nullptr);
  // An editor missing from the table of live editors would get no paint,
  // refresh, mouse or close: with the table full, this open fails instead.
  const std::uint32_t serial = window ? registerLiveEditor(this, window) : 0;
  // Serial 0 covers both a failed window and a full table. The shared resources acquired above are
  // given back on either path.
  if (serial == 0) {
    if (window) DestroyWindow(window);
    releaseShared();
    return 0;
  }
  enterWindowList(window);
  // From here on editorOfWindow finds this editor, as it needs both the table entry and this
  // pointer. Messages sent while CreateWindowExA was running found no editor.
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  st.window = window;
  // A drag or a queued refresh left over from an earlier opening must not carry over into this
  // one.
  st.dragTarget = 0;
  st.refreshQueued = false;

  // Three pens per display: 0 draws the input envelope, 1 the output envelope, 2 the threshold
  // lines. The colours lie in one flat list, so display 2, pen 1 takes colour 3 x 2 + 1 = 7.
  for (std::int32_t d = 0; d < kNumDisplays; ++d)
    for (std::int32_t p = 0; p < 3; ++p)
      st.displayPens[d][p] = CreatePen(PS_SOLID, 1, colourRef(st.displaySettings, 3 * d + p));
  loadDisplaySettings(*this);

  HDC windowDc = GetDC(window);
  createSurfaces(st, windowDc);
  createWidgets(st, window);
  createEntryBoxes(st, window);
  st.contextMenu = LoadMenuA(module(), MAKEINTRESOURCEA(IDM_CONTEXT_MENU));
  applyDisplaySettings(static_cast<HMENU>(st.contextMenu), *this);
  // The timers start last, when the surfaces, widgets and menu they lead to have been set up.
  for (const RefreshTimer& t : kRefreshTimers)
    SetTimer(window, static_cast<UINT_PTR>(t.id), t.periodMs, refreshTimerProc);
  ReleaseDC(window, windowDc);

  // A missing background does not fail the open: the user is told, and the result is still 1 if
  // the editor outlives the message box.
  if (backgroundMissing) {
    // The serial in the check below tells this opening from a later one, even if the same editor
    // address and window handle come back.
    MultibandEditor* editor = this;
    MessageBoxA(nullptr, "Not enough memory !", "Error", MB_OK);
    // The box ran the host's messages: the editor may have been closed, the
    // instance even freed. Only the table of live editors may be asked.
    if (!isLiveEditor(editor, window, serial)) return 0;
  }
  return 1;
}

// Undoes open: first timers and lookups are cut off, then the drawing objects and child windows
// go, and the shared resources are released last. A second call returns at the null window.
void MultibandEditor::close() {
  EditorState& st = state_;
  if (!st.window) return;
  HWND window = static_cast<HWND>(st.window);
  for (const RefreshTimer& t : kRefreshTimers) KillTimer(window, static_cast<UINT_PTR>(t.id));
  // Late messages for this window find no editor from here on.
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  unregisterLiveEditor(this);

  deleteSurfaces(st);
  deleteWidgets(st);
  st.activeEntry = 0;
  for (void*& box : st.entryBoxes) {
    // A box that is already in the middle of its own destruction must not be destroyed again from
    // here; its handle is only forgotten.
    if (box && box != shared().windowBeingDestroyed) DestroyWindow(static_cast<HWND>(box));
    box = nullptr;
  }
  if (st.contextMenu) DestroyMenu(static_cast<HMENU>(st.contextMenu));
  st.contextMenu = nullptr;
  // The pens go after the surfaces, since GDI does not delete a pen that is still selected into a
  // device context.
  for (auto& pens : st.displayPens)
    for (void*& pen : pens) {
      if (pen) DeleteObject(static_cast<HPEN>(pen));
      pen = nullptr;
    }
  // With this null, idle, update and another close all return at once.
  st.window = nullptr;
  releaseShared();
}

void MultibandEditor::idle() {
  if (!state_.window) return;
  // The flag is cleared before update runs, so a request posted during the update is kept for the
  // next idle. One posted while the window is closed waits until it is open again.
  if (updateFlag_.exchange(0) != 0) update();
}

// Copies the live values into the widgets and sends nothing to the effect. Widgets that could not
// be created are passed over by the setters.
void MultibandEditor::update() {
  EditorState& st = state_;
  if (!st.window) return;
  const LiveValues& live = link_.live();
  // Look Ahead and the band switches go through buttonState; the other switches are passed on as
  // they are stored.
  setButton(st, kWidgetLookAhead, buttonState(live.lookAhead.get()));
  setButton(st, kWidgetNormalize, live.normalize.get());
  setButton(st, kWidgetDither, live.dither.get());
  setButton(st, kWidgetBypass, live.bypass.get());
  for (const BandWidgets& band : kBandWidgets)
    setButton(st, band.on, buttonState(live.floatField(kWidgets[static_cast<std::size_t>(band.on)].param)->get()));

  setZoom(st, kWidgetZoomMaster, static_cast<float>(live.int32Field(kZoomMaster)->get()));
  setFader(st, kWidgetOutput, static_cast<float>(live.output.get()));
  setFader(st, kWidgetThrLimiter, static_cast<float>(live.limiterThreshold.get()));

  for (const BandWidgets& band : kBandWidgets) {
    // Only a value of exactly 0 marks the band's threshold, ratio and mix faders as off.
    const bool off = live.floatField(kWidgets[static_cast<std::size_t>(band.on)].param)->get() == 0.0f;
    for (WidgetId id : {band.threshold, band.ratio, band.mix})
      if (ValueFader* f = st.widgets[id].fader) f->setOff(off ? 1 : 0);
  }

  for (WidgetId id : {kWidgetMixH, kWidgetMixM, kWidgetMixL, kWidgetThrH, kWidgetThrM, kWidgetThrL, kWidgetRatioH,
                      kWidgetRatioM, kWidgetRatioL}) {
    const std::int32_t param = kWidgets[static_cast<std::size_t>(id)].param;
    setFader(st, id, workingValue(live, param));
  }
  for (WidgetId id : {kWidgetZoomH, kWidgetZoomM, kWidgetZoomL})
    setZoom(st, id, static_cast<float>(live.int32Field(kWidgets[static_cast<std::size_t>(id)].param)->get()));
  // The zooms may have changed, so the whole traces are drawn again at the new scale instead of
  // waiting for new columns to scroll in.
  redrawTracesFromHistory(*this);
}
