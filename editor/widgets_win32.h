#pragma once
// The editor's widgets. Each draws itself straight into the editor window
// through a device context of its own, restoring its area from the shared
// background surface first, so no paint message is needed and no trace of an
// old position stays behind.
#include <windows.h>

#include <cstdint>

#include "editor/layout.h"
#include "editor/widget_math.h"

class ValueFader {
 public:
  ValueFader(HWND window, HBITMAP handleBitmap, HDC background, const WidgetLayout& layout, HFONT* font);

  void setValue(float v);
  bool hitHandle(std::int32_t px, std::int32_t py);
  bool hitValueBox(std::int32_t px, std::int32_t py) const;
  void dragTo(std::int32_t px, std::int32_t py);
  bool stepToward(std::int32_t px, std::int32_t py, float step);
  void setOff(std::int32_t flag);
  void showValueBox(std::int32_t flag);
  void draw();
  TrackGeometry track() const { return valueFaderGeometry(*layout, min, max); }

  const WidgetLayout* layout;
  HWND window;
  HDC background;
  HFONT* font;
  HBITMAP handleBitmap;
  std::int32_t x, y;
  std::int32_t boxX, boxY;
  DisplayType displayType;
  float min, max;
  float length;
  float value;
  std::int32_t off = 0;
  std::int32_t width;
  std::int32_t boxShown = 1;
  std::int32_t pos = 0;
};

class ZoomFader {
 public:
  ZoomFader(HWND window, HBITMAP handleBitmap, HDC background, const WidgetLayout& layout);

  void setValue(float v);
  void setRange(float newMin, float newMax);
  bool hitHandle(std::int32_t px, std::int32_t py);
  void dragTo(std::int32_t px, std::int32_t py);
  bool stepToward(std::int32_t px, std::int32_t py, float step);
  void draw();
  TrackGeometry track() const { return zoomFaderGeometry(*layout, min, max); }

  const WidgetLayout* layout;
  HWND window;
  HDC background;
  HBITMAP handleBitmap;
  std::int32_t x, y;
  float min, max;
  float length;
  float value;
  std::int32_t width;
  std::int32_t pos = 0;
};

class ToggleButton {
 public:
  ToggleButton(HWND window, HBITMAP litBitmap, HDC background, const WidgetLayout& layout);

  void setState(std::int32_t s);
  bool hitTest(std::int32_t px, std::int32_t py) const;
  void draw();

  HWND window;
  HDC background;
  HBITMAP litBitmap;
  std::int32_t x, y;
  std::int32_t width, height;
  std::int32_t state = 0;
  const WidgetLayout* layout;
};
