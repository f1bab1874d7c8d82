// The editor window: opening, closing, idle and update, the window and timer
// procedures, painting, and the resources all open editors of the process
// share.
#include <windows.h>

#include <new>

#include "editor/editor_win32.h"
#include "editor/input_win32.h"
#include "editor/multiband_editor.h"
#include "editor/widget_math.h"
#include "editor/widgets_win32.h"
#include "core/module.h"
#include "editor/effect_link.h"
#include "editor/multiband_editor.h"

const char kEditorClassName[] = "Orvalis";

namespace {
HINSTANCE module() { return static_cast<HINSTANCE>(moduleInstance); }

// The window whose WM_DESTROY is running the last close: it still exists and
// must not be destroyed a second time.
HWND gWindowBeingDestroyed = nullptr;

LiveEditor gLiveEditors[kLiveEditorListSize] = {};
std::uint32_t gNextSerial = 1;

// Surfaces in the order the window state keeps their bitmaps.
constexpr std::int32_t kNumSurfaces = 3 * kNumDisplays + 1;

struct SurfaceSize {
  std::int32_t width, height;
};
constexpr SurfaceSize surfaceSize(std::int32_t slot) {
  return slot < kNumDisplays       ? SurfaceSize{kTraceWidth, kTraceHeight}
         : slot < 2 * kNumDisplays ? SurfaceSize{kDisplaySurfaceWidth, kDisplaySurfaceHeight}
         : slot < 3 * kNumDisplays ? SurfaceSize{kTraceWidth, kTraceHeight}
                                   : SurfaceSize{kOutputMeterWidth, kOutputMeterHeight};
}

void*& surfaceSlot(EditorState& s, std::int32_t slot) {
  if (slot < kNumDisplays) return s.traceSurface[slot];
  if (slot < 2 * kNumDisplays) return s.displaySurface[slot - kNumDisplays];
  if (slot < 3 * kNumDisplays) return s.maskSurface[slot - 2 * kNumDisplays];
  return s.outputMeterSurface;
}

HDC dc(void* p) { return static_cast<HDC>(p); }

// The common controls are only needed for their initialisation call; loading
// the library at run time keeps comctl32 out of the DLL's imports.
void initCommonControls() {
  static bool done = false;
  if (done) return;
  done = true;
  if (HMODULE comctl = LoadLibraryA("comctl32.dll")) {
    using InitFn = void(WINAPI*)();
    if (auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControls"))))
      init();
  }
}

bool isEditorClassWindow(HWND window) {
  char name[16] = {};
  return GetClassNameA(window, name, sizeof name) > 0 && lstrcmpA(name, kEditorClassName) == 0;
}

// Registers the class, or takes it over when it is still registered from an
// earlier last close that ran inside WM_DESTROY (the window then still
// existed, so the class could not go). A class left by another copy of this
// library points into foreign code and is replaced.
bool registerEditorClass() {
  WNDCLASSA existing{};
  if (GetClassInfoA(module(), kEditorClassName, &existing)) {
    if (existing.lpfnWndProc == editorWindowProc) return true;
    UnregisterClassA(kEditorClassName, module());
  }
  WNDCLASSA wc{};
  wc.style = 0;
  wc.lpfnWndProc = editorWindowProc;
  wc.hInstance = module();
  wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOWFRAME + 1));
  wc.lpszClassName = kEditorClassName;
  if (RegisterClassA(&wc)) return true;
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS && GetClassInfoA(module(), kEditorClassName, &existing) &&
         existing.lpfnWndProc == editorWindowProc;
}

void createSharedObjects(SharedEditorResources& s) {
  for (std::int32_t i = 0; i < kNumBitmaps; ++i)
    s.bitmaps[i] = LoadBitmapA(module(), MAKEINTRESOURCEA(kBitmapIds[static_cast<std::size_t>(i)]));
  s.backgroundSurface = CreateCompatibleDC(nullptr);
  s.backgroundOld = SelectObject(s.backgroundSurface, s.bitmaps[kBitmapBackground]);
  s.glareSurface = CreateCompatibleDC(nullptr);
  s.glareOld = SelectObject(s.glareSurface, s.bitmaps[kBitmapGlare]);

  std::uint8_t mask[kGlareMaskWidth][kGlareMaskHeight] = {};
  for (std::int32_t x = 0; x < kGlareMaskWidth; ++x)
    for (std::int32_t y = 0; y < kGlareMaskHeight; ++y) {
      const COLORREF c = GetPixel(s.glareSurface, x, y);
      mask[x][y] = c == CLR_INVALID ? 0 : GetRValue(c);
    }
  buildGlareTables(s.glare, mask);

  s.valueFont = CreateFontA(14, 5, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  s.redPen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
  s.greenPen = CreatePen(PS_SOLID, 1, RGB(0, 160, 0));
  s.bluePen = CreatePen(PS_SOLID, 1, RGB(110, 131, 241));
  s.blackPen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  s.whiteBrush = CreateSolidBrush(RGB(255, 255, 255));
  s.blackBrush = CreateSolidBrush(RGB(0, 0, 0));
}

void deleteSharedObjects(SharedEditorResources& s) {
  if (s.backgroundSurface) {
    SelectObject(s.backgroundSurface, s.backgroundOld);
    DeleteDC(s.backgroundSurface);
  }
  if (s.glareSurface) {
    SelectObject(s.glareSurface, s.glareOld);
    DeleteDC(s.glareSurface);
  }
  s.backgroundSurface = s.glareSurface = nullptr;
  for (HBITMAP& b : s.bitmaps) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
  for (HGDIOBJ* o : {reinterpret_cast<HGDIOBJ*>(&s.valueFont), reinterpret_cast<HGDIOBJ*>(&s.redPen),
                     reinterpret_cast<HGDIOBJ*>(&s.greenPen), reinterpret_cast<HGDIOBJ*>(&s.bluePen),
                     reinterpret_cast<HGDIOBJ*>(&s.blackPen), reinterpret_cast<HGDIOBJ*>(&s.whiteBrush),
                     reinterpret_cast<HGDIOBJ*>(&s.blackBrush)}) {
    if (*o) DeleteObject(*o);
    *o = nullptr;
  }
}

// First open of the process: class, bitmaps, surfaces, glare, font, pens.
// `backgroundMissing` tells the first open that the background bitmap could
// not be loaded, which it reports once it is fully set up.
bool acquireShared(bool& backgroundMissing) {
  SharedEditorResources& s = shared();
  backgroundMissing = false;
  if (s.editorInstanceCount++ > 0) return true;
  initCommonControls();
  if (!registerEditorClass()) {
    s.editorInstanceCount = 0;
    return false;
  }
  s.classRegistered = true;
  createSharedObjects(s);
  backgroundMissing = s.bitmaps[kBitmapBackground] == nullptr;
  return true;
}

// Last close of the process: destroys the editor windows still alive (never
// the one being destroyed), frees the shared objects and drops the class.
void releaseShared() {
  SharedEditorResources& s = shared();
  if (s.editorInstanceCount <= 0) return;
  if (--s.editorInstanceCount > 0) return;
  for (std::int32_t i = 0; i <= s.highestWindowIndex && i < kEditorWindowListSize; ++i) {
    HWND w = s.editorWindowList[i];
    s.editorWindowList[i] = nullptr;
    if (w && w != gWindowBeingDestroyed && IsWindow(w) && isEditorClassWindow(w)) DestroyWindow(w);
  }
  s.highestWindowIndex = 0;
  deleteSharedObjects(s);
  if (UnregisterClassA(kEditorClassName, module())) s.classRegistered = false;
}

// Takes the first slot whose window is gone; with every slot taken by a live
// window the new one is simply not listed.
void enterWindowList(HWND window) {
  SharedEditorResources& s = shared();
  for (std::int32_t i = 0; i < kEditorWindowListSize; ++i) {
    if (s.editorWindowList[i] && IsWindow(s.editorWindowList[i])) continue;
    s.editorWindowList[i] = window;
    if (i > s.highestWindowIndex) s.highestWindowIndex = i;
    return;
  }
}

// The class stays registered after a last close that ran inside WM_DESTROY;
// unloading the library must not leave it behind with a procedure pointing
// into freed code.
struct UnregisterAtUnload {
  ~UnregisterAtUnload() {
    if (moduleInstance) UnregisterClassA(kEditorClassName, module());
  }
} gUnregisterAtUnload;

void createSurfaces(EditorState& st, HDC windowDc) {
  SharedEditorResources& s = shared();
  for (std::int32_t slot = 0; slot < kNumSurfaces; ++slot) {
    const SurfaceSize size = surfaceSize(slot);
    HDC surface = CreateCompatibleDC(windowDc);
    const bool display = slot >= kNumDisplays && slot < 2 * kNumDisplays;
    HBITMAP bitmap = display ? createDisplaySurfaceBitmap(size.width, size.height)
                             : CreateCompatibleBitmap(windowDc, size.width, size.height);
    surfaceSlot(st, slot) = surface;
    st.surfaceBitmap[slot] = bitmap;
    st.surfaceOldBitmap[slot] = surface ? SelectObject(surface, bitmap) : nullptr;
  }
  const RECT traceRect{0, 0, kTraceWidth, kTraceHeight};
  const PixelRect unlit = kUnlitGainReductionSource;
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    FillRect(dc(st.traceSurface[d]), &traceRect, s.blackBrush);
    BitBlt(dc(st.displaySurface[d]), kWaveWidth, 0, unlit.width, unlit.height, s.backgroundSurface, unlit.x, unlit.y,
           SRCCOPY);
  }
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    const PixelRect a = kWaveDisplayAreas[static_cast<std::size_t>(d)];
    BitBlt(dc(st.displaySurface[d]), 0, 0, a.width, a.height, s.backgroundSurface, a.x, a.y, SRCCOPY);
  }
  const PixelRect meter = kOutputMeterArea[0];
  BitBlt(dc(st.outputMeterSurface), 0, 0, meter.width, meter.height, s.backgroundSurface, meter.x, meter.y, SRCCOPY);
  for (std::int32_t d = 0; d < kNumDisplays; ++d) applyGlare(dc(st.displaySurface[d]), d);
  for (std::int32_t d = 0; d < kNumDisplays; ++d) FillRect(dc(st.maskSurface[d]), &traceRect, s.whiteBrush);
}

void deleteSurfaces(EditorState& st) {
  for (std::int32_t slot = 0; slot < kNumSurfaces; ++slot) {
    void*& surface = surfaceSlot(st, slot);
    if (surface) {
      SelectObject(dc(surface), st.surfaceOldBitmap[slot]);
      DeleteDC(dc(surface));
    }
    if (st.surfaceBitmap[slot]) DeleteObject(static_cast<HBITMAP>(st.surfaceBitmap[slot]));
    surface = nullptr;
    st.surfaceBitmap[slot] = nullptr;
    st.surfaceOldBitmap[slot] = nullptr;
  }
}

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
    HWND box = CreateWindowExA(0, "EDIT", "---", WS_CHILD | WS_VISIBLE | ES_CENTER | ES_MULTILINE | ES_AUTOVSCROLL,
                               e.x, e.y, kEntryBoxWidth, kEntryBoxHeight, window, nullptr, module(), nullptr);
    st.entryBoxes[i] = box;
    if (!box) continue;
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(shared().valueFont), TRUE);
    SendMessageA(box, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
    ShowWindow(box, SW_HIDE);
    RECT r{0, 0, 47, 30};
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
  if (auto* mix = live.mixField(param)) return static_cast<float>(mix->get());
  return live.valueAsFloat(param);
}

void drawWidgets(EditorState& st) {
  for (WidgetSlot& slot : st.widgets) {
    if (slot.fader) slot.fader->draw();
    if (slot.zoom) slot.zoom->draw();
    if (slot.button) slot.button->draw();
  }
}

}  // namespace

void copySurfacesToWindow(EditorState& st, HDC target) {
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    const PixelRect a = kWaveDisplayAreas[static_cast<std::size_t>(d)];
    const PixelRect g = kGainReductionStrips[static_cast<std::size_t>(d)];
    BitBlt(target, a.x, a.y, a.width, a.height, dc(st.displaySurface[d]), 0, 0, SRCCOPY);
    BitBlt(target, g.x, g.y, g.width, g.height, dc(st.displaySurface[d]), kWaveWidth, 0, SRCCOPY);
  }
  const PixelRect m = kOutputMeterArea[0];
  BitBlt(target, m.x, m.y, m.width, m.height, dc(st.outputMeterSurface), 0, 0, SRCCOPY);
}

void drawRmsReadout(MultibandEditor& editor, HDC target, float floorDb, bool reset) {
  char text[16];
  const RmsSums rms = editor.link().readRms(reset);
  rmsReadoutText(rms.sumLeft, rms.sumRight, rms.frames, floorDb, text);
  const PixelRect box = kRmsBox[0];
  BitBlt(target, box.x, box.y, box.width, box.height, shared().backgroundSurface, box.x, box.y, SRCCOPY);
  RECT r{box.x, box.y + 1, box.x + box.width, box.y + box.height};
  DrawTextA(target, text, -1, &r, DT_CENTER);
}

namespace {
// Runs close for a window whose WM_DESTROY is in progress.
void closeFromDestroy(MultibandEditor& editor, HWND window) {
  gWindowBeingDestroyed = window;
  editor.close();
  gWindowBeingDestroyed = nullptr;
}
}  // namespace

SharedEditorResources& shared() {
  static SharedEditorResources resources;
  return resources;
}

std::uint32_t registerLiveEditor(const MultibandEditor* editor, HWND window) {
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
  return isLiveEditor(editor, window, 0) ? editor : nullptr;
}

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
  if (!editor || static_cast<std::int32_t>(id) != editor->state().displaySettings.displaySpeed) return;
  // One refresh queued at a time: when ticks take longer than the period
  // (many editors, a busy machine) they would otherwise pile up.
  bool& queued = editor->state().refreshQueued;
  if (!queued && PostMessageA(window, kRefreshMessage, 0, 0)) queued = true;
}

void paintEditor(MultibandEditor& editor) {
  EditorState& st = editor.state();
  HWND window = static_cast<HWND>(st.window);
  PAINTSTRUCT ps;
  HDC target = BeginPaint(window, &ps);
  if (!target) return;
  SetBkMode(target, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(target, shared().valueFont);
  BitBlt(target, 0, 0, kEditorWidth, kEditorHeight, shared().backgroundSurface, 0, 0, SRCCOPY);
  SetTextColor(target, RGB(255, 255, 255));
  drawRmsReadout(editor, target, kRmsPaintFloor, false);
  copySurfacesToWindow(st, target);
  drawWidgets(st);
  SelectObject(target, oldFont);
  EndPaint(window, &ps);
}

void redrawTracesFromHistory(MultibandEditor& editor) {
  EditorState& st = editor.state();
  const MeterState& m = st.meter;
  const RECT all{0, 0, kTraceWidth, kTraceHeight};
  static constexpr std::int32_t kZoomParam[kNumDisplays] = {kZoomH, kZoomM, kZoomL, kZoomMaster};
  for (std::int32_t d = 0; d < kNumDisplays; ++d) {
    HDC trace = dc(st.traceSurface[d]);
    HDC mask = dc(st.maskSurface[d]);
    if (!trace || !mask) continue;
    FillRect(trace, &all, shared().blackBrush);
    FillRect(mask, &all, shared().whiteBrush);
    const std::int32_t z = editor.link().live().int32Field(kZoomParam[d])->get();
    HGDIOBJ oldTracePen = SelectObject(trace, static_cast<HPEN>(st.displayPens[d][0]));
    HGDIOBJ oldMaskPen = SelectObject(mask, shared().blackPen);
    for (std::int32_t x = 1; x <= kWaveWidth; ++x) {
      const std::int32_t k = (m.ringPos + x - 1) % kHistoryLength;
      const ColumnSpan in = envelopeSpan(m.ringInMax[d][k], m.ringInMin[d][k], z);
      MoveToEx(trace, x, in.fromY, nullptr);
      LineTo(trace, x, in.toY);
      MoveToEx(mask, x, in.fromY, nullptr);
      LineTo(mask, x, in.toY);
    }
    SelectObject(trace, static_cast<HPEN>(st.displayPens[d][1]));
    for (std::int32_t x = 1; x <= kWaveWidth; ++x) {
      const std::int32_t k = (m.ringPos + x - 1) % kHistoryLength;
      const ColumnSpan out = envelopeSpan(m.ringOutMax[d][k], m.ringOutMin[d][k], z);
      MoveToEx(trace, x, out.fromY, nullptr);
      LineTo(trace, x, out.toY);
    }
    SelectObject(trace, oldTracePen);
    SelectObject(mask, oldMaskPen);
  }
}

// --- the editor object -----------------------------------------------------

MultibandEditor::MultibandEditor(EffectLink& link) : link_(link) {}

MultibandEditor::~MultibandEditor() = default;

std::int32_t MultibandEditor::open(void* parentWindow) {
  if (parentWindow == nullptr) return 0;
  EditorState& st = state_;
  if (st.window) close();
  bool backgroundMissing = false;
  if (!acquireShared(backgroundMissing)) return 0;
  HWND window = CreateWindowExA(0, kEditorClassName, "Orvalis", WS_CHILD | WS_VISIBLE, 0, 0, kEditorWidth,
                                kEditorHeight, static_cast<HWND>(parentWindow), nullptr, module(), nullptr);
  // An editor missing from the table of live editors would get no paint,
  // refresh, mouse or close: with the table full, this open fails instead.
  const std::uint32_t serial = window ? registerLiveEditor(this, window) : 0;
  if (serial == 0) {
    if (window) DestroyWindow(window);
    releaseShared();
    return 0;
  }
  enterWindowList(window);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  st.window = window;
  st.dragTarget = 0;
  st.refreshQueued = false;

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
  for (const RefreshTimer& t : kRefreshTimers) SetTimer(window, static_cast<UINT_PTR>(t.id), t.periodMs, refreshTimerProc);
  ReleaseDC(window, windowDc);

  if (backgroundMissing) {
    MultibandEditor* editor = this;
    MessageBoxA(nullptr, "Not enough memory !", "Error", MB_OK);
    // The box ran the host's messages: the editor may have been closed, the
    // instance even freed. Only the table of live editors may be asked.
    if (!isLiveEditor(editor, window, serial)) return 0;
  }
  return 1;
}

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
    if (box && box != gWindowBeingDestroyed) DestroyWindow(static_cast<HWND>(box));
    box = nullptr;
  }
  if (st.contextMenu) DestroyMenu(static_cast<HMENU>(st.contextMenu));
  st.contextMenu = nullptr;
  for (auto& pens : st.displayPens)
    for (void*& pen : pens) {
      if (pen) DeleteObject(static_cast<HPEN>(pen));
      pen = nullptr;
    }
  st.window = nullptr;
  releaseShared();
}

void MultibandEditor::idle() {
  if (!state_.window) return;
  if (updateFlag_.exchange(0) != 0) update();
}

void MultibandEditor::update() {
  EditorState& st = state_;
  if (!st.window) return;
  const LiveValues& live = link_.live();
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
  redrawTracesFromHistory(*this);
}
