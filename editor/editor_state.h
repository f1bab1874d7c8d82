#pragma once
// The editor's window state, kept by the editor object; the window procedure
// reaches it from the editor pointer stored with the window. System handles
// are kept as plain pointers: this header is part of the portable core.
#include <cstdint>

#include "editor/display_settings.h"
#include "editor/layout.h"

class ValueFader;
class ZoomFader;
class ToggleButton;

// One widget slot of the layout table; exactly one pointer is set while a
// window is open, according to the row's kind.
struct WidgetSlot {
  ValueFader* fader = nullptr;
  ZoomFader* zoom = nullptr;
  ToggleButton* button = nullptr;
};

constexpr std::int32_t kHistoryLength = 122;

// The meters' and wave displays' state; it survives closing the editor.
struct MeterState {
  std::int16_t outLevel[2] = {256, 256};
  std::int16_t grLevel[4] = {257, 257, 257, 257};
  std::int32_t ringInMax[4][kHistoryLength] = {};
  std::int32_t ringInMin[4][kHistoryLength] = {};
  std::int32_t ringOutMax[4][kHistoryLength] = {};
  std::int32_t ringOutMin[4][kHistoryLength] = {};
  std::uint8_t ringPos = 0;
  std::uint8_t rmsTick = 0;
  std::uint8_t outHoldCount = 1;
  std::uint8_t grHoldCount[4] = {1, 1, 1, 1};
  std::int32_t outHoldPos[2] = {0, 0};
  std::int32_t grHoldPos[4] = {270, 270, 270, 270};
};

struct EditorState {
  void* window = nullptr;  // the open editor window (HWND); null while none is open
  void* traceSurface[kNumDisplays] = {};
  void* displaySurface[kNumDisplays] = {};
  void* maskSurface[kNumDisplays] = {};
  void* outputMeterSurface = nullptr;
  // The bitmaps selected into the surfaces above, and what each surface held
  // before, so that close can put things back before deleting them.
  void* surfaceBitmap[3 * kNumDisplays + 1] = {};
  void* surfaceOldBitmap[3 * kNumDisplays + 1] = {};
  void* contextMenu = nullptr;
  void* displayPens[kNumDisplays][3] = {};
  DisplaySettings displaySettings;
  WidgetSlot widgets[kNumWidgets];
  void* entryBoxes[kNumEntryBoxes] = {};
  std::int32_t activeEntry = 0;
  std::int32_t dragTarget = 0;
  bool refreshQueued = false;  // a refresh message is posted and not yet handled
  MeterState meter;
};
