#include "editor/widgets_win32.h"

#include "editor/widget_math.h"

namespace {
constexpr COLORREF kBandOffText = RGB(115, 131, 151);
// Rows of a handle above its position: top = track y + pos - above.
constexpr std::int32_t kFaderHandleAbove = 16;
constexpr std::int32_t kFaderHandleHeight = 34;
constexpr std::int32_t kZoomHandleAbove = 11;
constexpr std::int32_t kZoomHandleHeight = 21;

// Draws a handle bitmap at (x, top) and restores the rest of its track strip
// around it: the handle's own rectangle is clipped out of the restore, so the
// handle is never erased and redrawn (no flicker).
void drawHandleOverTrack(HWND window, HDC background, HBITMAP bitmap, std::int32_t x, std::int32_t width, std::int32_t top, std::int32_t handleHeight, std::int32_t stripTop,
                         std::int32_t stripHeight) {
  HDC dc = GetDC(window);
  if (!dc) return;
  DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, x, top, width, handleHeight, DST_BITMAP);
  ExcludeClipRect(dc, x, top, x + width, top + handleHeight);
  BitBlt(dc, x, stripTop, width, stripHeight, background, x, stripTop, SRCCOPY);
  SelectClipRgn(dc, nullptr);
  ReleaseDC(window, dc);
}
}  // namespace

ValueFader::ValueFader(HWND w, HBITMAP handle, HDC bg, const WidgetLayout& layout, HFONT* f)
    : layout(&layout),
      window(w),
      background(bg),
      font(f),
      handleBitmap(handle),
      x(layout.x),
      y(layout.y),
      boxX(layout.boxX),
      boxY(layout.boxY),
      displayType(layout.type),
      min(layout.min),
      max(layout.max),
      length(layout.length),
      value(layout.min),
      width(layout.width) {
  draw();
}

void ValueFader::setValue(float v) {
  const float clamped = clampToRange(v, min, max);
  if (clamped == value) return;
  value = clamped;
  draw();
}

bool ValueFader::hitHandle(std::int32_t px, std::int32_t py) {
  const TrackGeometry g = track();
  if (!handleHit(g, pos, px, py)) return false;
  setValue(valueAtPointer(g, py));
  return true;
}

bool ValueFader::hitValueBox(std::int32_t px, std::int32_t py) const {
  return boxShown != 0 && valueBoxHit(boxX, boxY, px, py);
}

void ValueFader::dragTo(std::int32_t, std::int32_t py) {
  const TrackGeometry g = track();
  setValue(valueAtPointer(g, py));
}

bool ValueFader::stepToward(std::int32_t px, std::int32_t py, float step) {
  const TrackGeometry g = track();
  if (!stepZoneHit(g, pos, px, py)) return false;
  setValue(stepTowardTarget(value, valueAtPointer(g, py), step));
  return true;
}

void ValueFader::setOff(std::int32_t flag) {
  if (flag == off) return;
  off = flag;
  draw();
}

void ValueFader::showValueBox(std::int32_t flag) {
  if (flag == boxShown) return;
  boxShown = flag;
  draw();
}

void ValueFader::draw() {
  if (!IsWindow(window)) return;
  pos = handlePosition(value, min, max, length);
  const std::int32_t trackPixels = static_cast<std::int32_t>(length);
  if (pos >= 0 && pos <= trackPixels) {
    drawHandleOverTrack(window, background, handleBitmap, x, width, y + pos - kFaderHandleAbove, kFaderHandleHeight,
                        y - kFaderHandleAbove, trackPixels + kFaderHandleHeight);
  }
  if (boxShown == 0) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  HGDIOBJ oldFont = SelectObject(dc, *font);
  BitBlt(dc, boxX, boxY, kValueBoxWidth, kValueBoxHeight, background, boxX, boxY, SRCCOPY);
  const BoxText text = valueBoxText(displayType, value, off != 0);
  if (text.hasText) {
    if (text.offLook) SetTextColor(dc, kBandOffText);
    RECT r{boxX + text.leftInset, boxY + 1, boxX + kValueBoxInnerRight, boxY + kValueBoxInnerBottom};
    DrawTextA(dc, text.text, -1, &r, DT_CENTER);
  }
  SelectObject(dc, oldFont);
  ReleaseDC(window, dc);
}

ZoomFader::ZoomFader(HWND w, HBITMAP handle, HDC bg, const WidgetLayout& layout)
    : layout(&layout),
      window(w),
      background(bg),
      handleBitmap(handle),
      x(layout.x),
      y(layout.y),
      min(layout.min),
      max(layout.max),
      length(layout.length),
      value(layout.min),
      width(layout.width) {
  draw();
}

void ZoomFader::setValue(float v) {
  const float clamped = clampToRange(v, min, max);
  if (clamped == value) return;
  value = clamped;
  draw();
}

void ZoomFader::setRange(float newMin, float newMax) {
  min = newMin;
  max = newMax;
  setValue(value);
}

bool ZoomFader::hitHandle(std::int32_t px, std::int32_t py) {
  const TrackGeometry g = track();
  if (!handleHit(g, pos, px, py)) return false;
  setValue(valueAtPointer(g, py));
  return true;
}

void ZoomFader::dragTo(std::int32_t, std::int32_t py) {
  const TrackGeometry g = track();
  setValue(valueAtPointer(g, py));
}

bool ZoomFader::stepToward(std::int32_t px, std::int32_t py, float step) {
  const TrackGeometry g = track();
  if (!stepZoneHit(g, pos, px, py)) return false;
  setValue(stepTowardTarget(value, valueAtPointer(g, py), step));
  return true;
}

void ZoomFader::draw() {
  if (!IsWindow(window)) return;
  pos = handlePosition(value, min, max, length);
  const std::int32_t trackPixels = static_cast<std::int32_t>(length);
  if (pos < 0 || pos > trackPixels) return;
  drawHandleOverTrack(window, background, handleBitmap, x, width, y + pos - kZoomHandleAbove, kZoomHandleHeight,
                      y - kZoomHandleAbove, trackPixels + kZoomHandleHeight);
}

ToggleButton::ToggleButton(HWND w, HBITMAP lit, HDC bg, const WidgetLayout& l)
    : window(w), background(bg), litBitmap(lit), x(l.x), y(l.y), width(l.width), height(l.height), layout(&l) {
  draw();
}

void ToggleButton::setState(std::int32_t s) {
  state = s;
  draw();
}

bool ToggleButton::hitTest(std::int32_t px, std::int32_t py) const { return buttonHit(*layout, px, py); }

void ToggleButton::draw() {
  if (!IsWindow(window)) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  if (state != 0) {
    DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(litBitmap), 0, x, y, width, height, DST_BITMAP);
  } else {
    BitBlt(dc, x, y, width, height, background, x, y, SRCCOPY);
  }
  ReleaseDC(window, dc);
}
