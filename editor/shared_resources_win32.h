#pragma once
// What all open editors of the process share: the window class, the bitmaps
// and background surfaces, the glare tables, font, pens and brushes, and the
// list of editor windows that the last close destroys.
#include <windows.h>

#include <cstdint>

#include "editor/display_math.h"
#include "editor/layout.h"

constexpr std::int32_t kEditorWindowListSize = 128;

extern const char kEditorClassName[];

// One copy per process, created by the first open and freed by the last close.
struct SharedEditorResources {
  std::int32_t editorInstanceCount = 0;
  HWND editorWindowList[kEditorWindowListSize] = {};
  std::int32_t highestWindowIndex = 0;
  bool classRegistered = false;
  HBITMAP bitmaps[kNumBitmaps] = {};
  HDC backgroundSurface = nullptr;
  HDC glareSurface = nullptr;
  HGDIOBJ backgroundOld = nullptr;
  HGDIOBJ glareOld = nullptr;
  // The lit meter bitmaps stay selected so that each tick copies just the lit
  // rows with one blit, with no clip region and no temporary DC.
  HDC outputMeterLitSurface = nullptr, gainReductionLitSurface = nullptr;
  HGDIOBJ outputMeterLitOld = nullptr, gainReductionLitOld = nullptr;
  HFONT valueFont = nullptr;
  HPEN redPen = nullptr, greenPen = nullptr, bluePen = nullptr, blackPen = nullptr;
  HBRUSH whiteBrush = nullptr, blackBrush = nullptr;
  GlareTables glare{};
  COLORREF customColourTable[16] = {};
  bool dialogStartSet = false;
  COLORREF dialogStartColour = 0;
  // The window whose WM_DESTROY is running the last close: it still exists
  // and must not be destroyed a second time.
  HWND windowBeingDestroyed = nullptr;
};

SharedEditorResources& shared();

HINSTANCE module();

// First open of the process: class (with windowProc), bitmaps, surfaces,
// glare, font, pens. `backgroundMissing` tells the first open that the
// background bitmap could not be loaded, which it reports once it is fully
// set up. False when the class cannot be registered.
bool acquireShared(WNDPROC windowProc, bool& backgroundMissing);
// Last close of the process: destroys the editor windows still alive (never
// the one being destroyed), frees the shared objects and drops the class.
void releaseShared();
// Takes the first slot whose window is gone; with every slot taken by a live
// window the new one is simply not listed.
void enterWindowList(HWND window);
