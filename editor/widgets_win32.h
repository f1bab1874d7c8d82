#pragma once
// The editor's widgets. Each draws itself straight into the editor window
// through a device context of its own, restoring its area from the shared
// background surface first, so no paint message is needed and no trace of an
// old position stays behind.
#include <windows.h>

#include <cstdint>

#include "editor/editor_state.h"
#include "editor/layout.h"
#include "editor/widget_math.h"

// What value and zoom faders share: a handle on a vertical track, its hit
// tests, drag and fine steps, all on the track geometry that widget_math
// gives for the fader's kind.
class Fader {
 public:
  using Geometry = TrackGeometry (*)(const WidgetLayout& layout, float min, float max);

  virtual ~Fader() = default;
  Fader(const Fader&) = delete;
  Fader& operator=(const Fader&) = delete;

  void setValue(float v);
  // A press on the handle grabs it and moves the value to the pointer.
  bool hitHandle(std::int32_t px, std::int32_t py);
  void dragTo(std::int32_t px, std::int32_t py);
  bool stepToward(std::int32_t px, std::int32_t py, float step);
  virtual void draw() = 0;
  TrackGeometry track() const { return geometry_(*layout, min, max); }

  const WidgetLayout* layout;
  HWND window;
  HDC background;
  HBITMAP handleBitmap;
  float min, max;
  float value;
  std::int32_t pos = 0;

 protected:
  Fader(HWND window, HBITMAP handleBitmap, HDC background, const WidgetLayout& layout, Geometry geometry);
  // Places the handle for the current value and draws it over its track:
  // `above` rows of the handle lie above its position, `height` in all.
  void drawHandle(std::int32_t above, std::int32_t height);

 private:
  Geometry geometry_;
};

class ValueFader final : public Fader {
 public:
  ValueFader(HWND window, HBITMAP handleBitmap, HDC background, const WidgetLayout& layout, HFONT* font);

  bool hitValueBox(std::int32_t px, std::int32_t py) const;
  void setOff(std::int32_t flag);
  void showValueBox(std::int32_t flag);
  void draw() override;

  HFONT* font;
  std::int32_t off = 0;
  std::int32_t boxShown = 1;
};

class ZoomFader final : public Fader {
 public:
  ZoomFader(HWND window, HBITMAP handleBitmap, HDC background, const WidgetLayout& layout);

  void setRange(float newMin, float newMax);
  void draw() override;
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

// Draws every widget of an open editor, as a paint shows them.
void drawWidgets(EditorState& st);
