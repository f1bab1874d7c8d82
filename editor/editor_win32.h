#pragma once
// The editor's Win32 side, shared between its files: the process-wide
// resources that all open editors use, and the operations on one editor's
// window state.
#include <windows.h>

#include <cstdint>

#include "editor/display_math.h"
#include "editor/editor_state.h"
#include "editor/layout.h"

class MultibandEditor;

constexpr std::int32_t kEditorWindowListSize = 128;
constexpr std::int32_t kLiveEditorListSize = 256;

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
  HFONT valueFont = nullptr;
  HPEN redPen = nullptr, greenPen = nullptr, bluePen = nullptr, blackPen = nullptr;
  HBRUSH whiteBrush = nullptr, blackBrush = nullptr;
  GlareTables glare{};
  COLORREF customColourTable[16] = {};
  bool dialogStartSet = false;
  COLORREF dialogStartColour = 0;
};

SharedEditorResources& shared();

// The live editors of the process, each with the window it opened and a
// serial number of that opening: a modal dialog checks through this table
// whether its editor is still the same one when it returns, without touching
// an editor that may be gone.
struct LiveEditor {
  const MultibandEditor* editor;
  HWND window;
  std::uint32_t serial;
};
std::uint32_t registerLiveEditor(const MultibandEditor* editor, HWND window);
void unregisterLiveEditor(const MultibandEditor* editor);
bool isLiveEditor(const MultibandEditor* editor, HWND window, std::uint32_t serial);
std::uint32_t liveEditorSerial(const MultibandEditor* editor);

// The editor that owns this window, or null when the window is not the
// editor's current window (closed, or a stale window of an earlier
// opening). Never dereferences a pointer that close has released.
MultibandEditor* editorOfWindow(HWND window);

extern const char kEditorClassName[];

LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CALLBACK refreshTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

void paintEditor(MultibandEditor& editor);
// The refresh tick: meters, wave displays and RMS readout.
void refreshDisplays(MultibandEditor& editor);
// Redraws the trace and mask surfaces from the wave history (end of update).
void redrawTracesFromHistory(MultibandEditor& editor);
// The bitmap of a display surface: a DIB section, whose corner the glare
// lightens in place.
HBITMAP createDisplaySurfaceBitmap(std::int32_t width, std::int32_t height);
void applyGlare(HDC surface, std::int32_t display);
// The meter surfaces' areas copied to the window, as refresh and paint show them.
void copySurfacesToWindow(EditorState& st, HDC target);
// The RMS readout box, with "-INF" below floorDb; leaves the sums alone.
// Draws the RMS readout; with reset the sums start again from the reading.
void drawRmsReadout(MultibandEditor& editor, HDC target, float floorDb, bool reset);

void loadDisplaySettings(MultibandEditor& editor);
void saveDisplaySettings(const MultibandEditor& editor);
void applyDisplaySettings(HMENU menu, MultibandEditor& editor);
// The "Custom" colour dialog. Returns false when the editor was closed or
// replaced while the dialog was open; the editor must not be used then.
bool chooseCustomColours(MultibandEditor& editor, HWND window);
// The settings commands of the context menu; false for other ids.
bool handleMenuCommand(MultibandEditor& editor, HWND window, std::int32_t id);
