/*
 * Keeps one window class and one set of bitmaps, memory surfaces, glare tables and drawing tools
 * alive for the process while an editor is open. acquireShared counts editors up and does the
 * setup only on the step from zero to one; releaseShared counts down and tears down on the step
 * back to zero. Teardown has a fixed order: listed windows, then surfaces, then the bitmaps
 * selected in them, and the class last, because Windows refuses to drop a class that still has
 * windows. The count and the window list take no lock, so calls must not overlap.
 */
#include "editor/shared_resources_win32.h"

#include "core/module.h"

const char kEditorClassName[] = "Orvalis";

SharedEditorResources& shared() {
  static SharedEditorResources resources;
  return resources;
}

HINSTANCE module() { return static_cast<HINSTANCE>(moduleInstance); }

namespace {
// The common controls are only needed for their initialisation call; loading
// the library at run time keeps comctl32 out of the DLL's imports.
void initCommonControls() {
  static bool done = false;
  if (done) return;
  // Set before the load is tried, so a failed attempt is not repeated by later opens.
  done = true;
  if (HMODULE comctl = LoadLibraryA("comctl32.dll")) {
    using InitFn = void(WINAPI*)();
    if (auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControls"))))
      init();
  }
}

// A class name longer than the buffer is cut to 15 characters, which still cannot equal the
// seven-character editor class name.
bool isEditorClassWindow(HWND window) {
  char name[16] = {};
  return GetClassNameA(window, name, sizeof name) > 0 && lstrcmpA(name, kEditorClassName) == 0;
}

// Registers the class, or takes it over when it is still registered from an
// earlier last close that ran inside WM_DESTROY (the window then still
// existed, so the class could not go). A class left by another copy of this
// library points into foreign code and is replaced.
bool registerEditorClass(WNDPROC windowProc) {
  WNDCLASSA existing{};
  if (GetClassInfoA(module(), kEditorClassName, &existing)) {
    if (existing.lpfnWndProc == windowProc) return true;
    // This fails while windows of the old class exist; RegisterClassA below then fails too, and
    // the last check returns false because the procedure differs.
    UnregisterClassA(kEditorClassName, module());
  }
  WNDCLASSA wc{};
  wc.style = 0;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = module();
  wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  // A system colour passed in place of a brush has 1 added, so that colour index 0 is not taken
  // for a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOWFRAME + 1));
  wc.lpszClassName = kEditorClassName;
  if (RegisterClassA(&wc)) return true;
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS && GetClassInfoA(module(), kEditorClassName, &existing) &&
         existing.lpfnWndProc == windowProc;
}

// Hands back the bitmap the new surface held before, which deleteBitmapSurface needs later. If no
// surface can be created, both results are null.
HDC bitmapSurface(HBITMAP bitmap, HGDIOBJ& old) {
  HDC surface = CreateCompatibleDC(nullptr);
  old = surface ? SelectObject(surface, bitmap) : nullptr;
  return surface;
}

void deleteBitmapSurface(HDC& surface, HGDIOBJ old) {
  if (surface) {
    // GDI does not delete a bitmap that is selected into a device context, so the previous one
    // goes back in before the caller deletes ours.
    SelectObject(surface, old);
    DeleteDC(surface);
  }
  surface = nullptr;
}

void createSharedObjects(SharedEditorResources& s) {
  for (std::int32_t i = 0; i < kNumBitmaps; ++i)
    s.bitmaps[i] = LoadBitmapA(module(), MAKEINTRESOURCEA(kBitmapIds[static_cast<std::size_t>(i)]));
  s.backgroundSurface = bitmapSurface(s.bitmaps[kBitmapBackground], s.backgroundOld);
  s.glareSurface = bitmapSurface(s.bitmaps[kBitmapGlare], s.glareOld);
  s.outputMeterLitSurface = bitmapSurface(s.bitmaps[kBitmapOutputMeterLit], s.outputMeterLitOld);
  s.gainReductionLitSurface = bitmapSurface(s.bitmaps[kBitmapGainReductionLit], s.gainReductionLitOld);

  std::uint8_t mask[kGlareMaskWidth][kGlareMaskHeight] = {};
  for (std::int32_t x = 0; x < kGlareMaskWidth; ++x)
    for (std::int32_t y = 0; y < kGlareMaskHeight; ++y) {
      const COLORREF c = GetPixel(s.glareSurface, x, y);
      // CLR_INVALID has all bits set and would read as a red value of 255, so pixels outside the
      // bitmap count as 0 instead. A glare bitmap that failed to load therefore gives an all-zero
      // mask.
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
  deleteBitmapSurface(s.backgroundSurface, s.backgroundOld);
  deleteBitmapSurface(s.glareSurface, s.glareOld);
  deleteBitmapSurface(s.outputMeterLitSurface, s.outputMeterLitOld);
  deleteBitmapSurface(s.gainReductionLitSurface, s.gainReductionLitOld);
  for (HBITMAP& b : s.bitmaps) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
  // The list holds the addresses of the fields, so each handle is deleted and cleared in place and
  // a second pass finds nothing to free.
  for (HGDIOBJ* o : {reinterpret_cast<HGDIOBJ*>(&s.valueFont), reinterpret_cast<HGDIOBJ*>(&s.redPen),
                     reinterpret_cast<HGDIOBJ*>(&s.greenPen), reinterpret_cast<HGDIOBJ*>(&s.bluePen),
                     reinterpret_cast<HGDIOBJ*>(&s.blackPen), reinterpret_cast<HGDIOBJ*>(&s.whiteBrush),
                     reinterpret_cast<HGDIOBJ*>(&s.blackBrush)}) {
    if (*o) DeleteObject(*o);
    *o = nullptr;
  }
}

}  // namespace

bool acquireShared(WNDPROC windowProc, bool& backgroundMissing) {
  SharedEditorResources& s = shared();
  backgroundMissing = false;
  // The test sees the count before the increment: the first open sees 0 and goes on, the second
  // sees 1 and shares what exists.
  if (s.editorInstanceCount++ > 0) return true;
  initCommonControls();
  if (!registerEditorClass(windowProc)) {
    // Back to zero, so the next open tries the setup again and a releaseShared after this failure
    // returns at its first check.
    s.editorInstanceCount = 0;
    return false;
  }
  s.classRegistered = true;
  createSharedObjects(s);
  backgroundMissing = s.bitmaps[kBitmapBackground] == nullptr;
  return true;
}

void releaseShared() {
  SharedEditorResources& s = shared();
  if (s.editorInstanceCount <= 0) return;
  // The count is already zero while the windows below are destroyed, so a nested releaseShared
  // reached from one of them returns at the check above.
  if (--s.editorInstanceCount > 0) return;
  for (std::int32_t i = 0; i <= s.highestWindowIndex && i < kEditorWindowListSize; ++i) {
    HWND w = s.editorWindowList[i];
    s.editorWindowList[i] = nullptr;
    // Windows can give the handle of a dead window to a new one, so the class name is checked
    // before anything is destroyed.
    if (w && w != s.windowBeingDestroyed && IsWindow(w) && isEditorClassWindow(w)) DestroyWindow(w);
  }
  s.highestWindowIndex = 0;
  deleteSharedObjects(s);
  // Fails when the last close runs inside WM_DESTROY; classRegistered then stays true and the next
  // registerEditorClass takes the class over.
  if (UnregisterClassA(kEditorClassName, module())) s.classRegistered = false;
}

void enterWindowList(HWND window) {
  SharedEditorResources& s = shared();
  for (std::int32_t i = 0; i < kEditorWindowListSize; ++i) {
    if (s.editorWindowList[i] && IsWindow(s.editorWindowList[i])) continue;
    s.editorWindowList[i] = window;
    // The mark only rises here, since a reused slot lies at or below it; releaseShared scans up to
    // it and then resets it.
    if (i > s.highestWindowIndex) s.highestWindowIndex = i;
    return;
  }
}

namespace {
// The class stays registered after a last close that ran inside WM_DESTROY;
// unloading the library must not leave it behind with a procedure pointing
// into freed code.
struct UnregisterAtUnload {
  ~UnregisterAtUnload() {
    if (moduleInstance) UnregisterClassA(kEditorClassName, module());
  }
} gUnregisterAtUnload;
}  // namespace
